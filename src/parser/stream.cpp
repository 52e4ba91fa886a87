#include "parser/stream.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "base/shortcopy.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

std::vector<stacknode> stack;

namespace {

// The text of the clause being gathered. It keeps its room from one clause
// to the next, and a token's text goes in with its blank in front without a
// call: a large source has millions of them.
class clausebuffer {
 public:
  void clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  /// Appends text, after a blank unless it is the first.
  void add(std::string_view text, bool blank) {
    if (capacity_ - size_ <= text.size()) grow(text.size() + 1);
    bytes_[size_] = ' ';
    size_ += blank ? 1 : 0;
    copyshort(bytes_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }

 private:
  void grow(std::size_t more) {
    const std::size_t wanted = std::max(2 * capacity_, size_ + more + 64);
    std::unique_ptr<char[]> bigger(new char[wanted]);  // written before read
    if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    capacity_ = wanted;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
clausebuffer clause;

// Called for most tokens the parsers take; assigning keeps the string's
// room, so a token costs no allocation.
void settext(std::string_view text) {
  if (stackbuffer) {
    stackbuffer->assign(text);
  } else {
    stackbuffer.emplace(text);
  }
}

// Joins token texts up to the stop token with single spaces and stores the
// clause in the model's text pool. Nothing reads stackbuffer while a clause
// is gathered, so the texts of scanned tokens are not copied there one by
// one; it is brought up to date once, at the end (or before the error exit).
nodetext gather(int32_t stoptoken, bool fromlast = false) {
  bool started = fromlast;
  clause.clear();
  // While stackbuffer lags behind the last scanned token: that token's
  // length, for the clause ends with it; else none.
  constexpr std::size_t none = std::string_view::npos;
  std::size_t behind = none;
  try {
    if (fromlast) clause.add(*stackbuffer, false);
    for (;;) {
      int32_t token;
      std::string_view text;
      if (stack.empty()) {
        token = yylex();
        if (token == ENDOFINPUT) break;
        if (token == stoptoken) {
          settext(yytext);
          behind = none;
          break;
        }
        text = yytext;
        behind = text.size();
      } else {
        token = pop();
        behind = none;
        if (token == stoptoken || token == ENDOFINPUT) break;
        text = *stackbuffer;
      }
      clause.add(text, started);
      started = true;
    }
    if (behind != none) settext(clause.view().substr(clause.size() - behind));
    return started ? storetext(clause.view()) : nodetext();
  } catch (const std::bad_alloc&) {
    if (behind != none) settext(yytext);  // the scanned token that did not fit
    say(msg::collectorfailed);
    parseexit(stackbuffer);
  }
}

}  // namespace

void push(int32_t token, std::string_view text) { stack.push_back({token, std::string(text)}); }

int32_t pop() {
  if (!stack.empty()) {
    stacknode& top = stack.back();
    stackbuffer = std::move(top.text);  // the node goes next
    const int32_t token = top.token;
    stack.pop_back();
    return token;
  }
  const int32_t token = yylex();
  if (token != ENDOFINPUT) settext(yytext);
  return token;
}

int32_t peek() {
  // Taking the top of the stack and pushing it back with the same text
  // leaves everything as it was, so only a scanned token needs work.
  if (!stack.empty()) return stack.back().token;
  const int32_t token = yylex();
  if (token == ENDOFINPUT) {
    push(token, stackbuffer ? std::string_view(*stackbuffer) : std::string_view());
  } else {
    push(token, yytext);
  }
  return token;
}

void replacetext(std::string_view text) { settext(text); }

nodetext getrighthandside() { return gather(SEMICOLON); }

nodetext getcompstatement() { return gather(CPAREN); }

nodetext getstatementfromlast() {
  // The same as pushing the token back and gathering: it would come back
  // first, with the text stackbuffer holds now.
  return gather(SEMICOLON, true);
}

void resetstream() {
  stack.clear();
  stackbuffer.reset();
}

}  // namespace brelt
