#include "parser/stream.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "base/options.hpp"
#include "base/shortcopy.hpp"
#include "base/types.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "scanner/rewrite.hpp"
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

// The text of the token just scanned becomes stackbuffer: as a view where
// it stays valid, else as a copy.
void keepscanned() {
  stackline = tokenline;
  if (yytextrewritten()) {
    stackbuffer = yytext;
  } else {
    stackbuffer.point(yytext);
  }
}

// With -frename-uses: the text of a token that uses a renamed name with
// the name its declaration has in the script, and a negation written for
// the type of the declaration it means (the scanner took the first of that
// name, letter case ignored, in any scope); any other text as it is.
std::string followed;
std::string_view followrenaming(int32_t token, std::string_view text) {
  if (token != NOT && (token != IDENTIFIER || !usesrenamed() || !mayuserenamed(text))) return text;
  const std::string_view name = usedname(token, text);
  if (name.empty()) return text;
  const symbolentry* declared = declarationinuse(name, token == NOT);
  if (declared == nullptr) return text;
  withname(token, text, declared->name, declared->type == BOOLEANCODE, followed);
  return followed;
}

// Joins token texts up to the stop token with single spaces and stores the
// clause in the model's text pool. The renaming of uses, when asked for,
// changes only what goes into the clause: stackbuffer keeps the source's
// text for the messages.
nodetext gather(int32_t stoptoken, bool fromlast = false) {
  bool started = fromlast;
  const bool follow = renameuses;
  clause.clear();
  try {
    if (fromlast) {
      const std::string_view first = stackbuffer.view();
      clause.add(follow ? followrenaming(IDENTIFIER, first) : first, false);
    }
    for (;;) {
      int32_t token;
      if (stack.empty()) {
        token = yylex();
        if (token == ENDOFINPUT) break;
        keepscanned();
        if (token == stoptoken) break;
        clause.add(follow ? followrenaming(token, yytext) : yytext, started);
      } else {
        token = pop();
        if (token == stoptoken || token == ENDOFINPUT) break;
        clause.add(follow ? followrenaming(token, stackbuffer.view()) : stackbuffer.view(), started);
      }
      started = true;
    }
    return started ? storetext(clause.view()) : nodetext();
  } catch (const std::bad_alloc&) {
    say(msg::collectorfailed);
    parseexit(stackbuffer);
  }
}

}  // namespace

void push(int32_t token, std::string_view text) { stack.push_back({token, {}, std::string(text), true, stackline}); }

void pushlast(int32_t token) {
  // A text that stackbuffer only points to stays where it is; a copy is
  // copied again, since stackbuffer changes with the next token.
  stacknode& node = stack.emplace_back();
  node.token = token;
  node.line = stackline;
  if (stackbuffer.pointed()) {
    node.text = stackbuffer.view();
  } else {
    node.copy = stackbuffer.view();
    node.copied = true;
  }
}

int32_t pop() {
  if (!stack.empty()) {
    stacknode& top = stack.back();
    if (top.copied) {
      stackbuffer.take(std::move(top.copy));  // the node goes next
    } else {
      stackbuffer.point(top.text);
    }
    const int32_t token = top.token;
    stackline = top.line;
    stack.pop_back();
    return token;
  }
  const int32_t token = yylex();
  if (token != ENDOFINPUT) keepscanned();
  return token;
}

int32_t peek() {
  // Taking the top of the stack and pushing it back with the same text
  // leaves everything as it was, so only a scanned token needs work.
  if (!stack.empty()) return stack.back().token;
  const int32_t token = yylex();
  if (token == ENDOFINPUT) {
    pushlast(token);
  } else if (yytextrewritten()) {
    stack.push_back({token, {}, std::string(yytext), true, tokenline});
  } else {
    stack.push_back({token, yytext, {}, false, tokenline});
  }
  return token;
}

void replacetext(std::string_view text) { stackbuffer = text; }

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
  stackline = 1;
}

}  // namespace brelt
