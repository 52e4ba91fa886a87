#include "parser/stream.hpp"

#include <new>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "model/blocks.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

std::vector<stacknode> stack;

namespace {

// Called for most tokens the parsers take. The texts given never lie in
// stackbuffer itself.
void settext(std::string_view text) {
  if (!stackbuffer) {
    stackbuffer.emplace(text);
  } else if (text.size() <= stackbuffer->size()) {
    // Shrinking the string is inline; assign would call into the library.
    stackbuffer->resize(text.size());
    blocks::copy(stackbuffer->data(), text.data(), text.size());
  } else {
    stackbuffer->assign(text);  // keeps its capacity: no allocation per token
  }
}

// Joins token texts up to the stop token straight into the model's text
// pool, so a statement's text is built once and never copied again. Nothing
// reads stackbuffer while a clause is gathered, so the texts of scanned
// tokens are not copied there one by one; it is brought up to date once, at
// the end (or before the error exit).
std::optional<std::string_view> gather(int32_t stoptoken, bool fromlast = false) {
  bool started = fromlast;
  if (fromlast) {
    textpool::begin();
    textpool::append(*stackbuffer);
  }
  // Set while stackbuffer lags behind the last scanned token: that token's
  // length, for the text being built ends with it.
  std::optional<std::size_t> behind;
  try {
    for (;;) {
      int32_t token;
      std::string_view text;
      if (stack.empty()) {
        token = yylex();
        if (token == ENDOFINPUT) break;
        if (token == stoptoken) {
          settext(yytext);
          behind.reset();
          break;
        }
        text = yytext;
        behind = text.size();
      } else {
        token = pop();
        behind.reset();
        if (token == stoptoken || token == ENDOFINPUT) break;
        text = *stackbuffer;
      }
      if (started) {
        textpool::append(' ');
      } else {
        textpool::begin();
        started = true;
      }
      textpool::append(text);
    }
  } catch (const std::bad_alloc&) {
    if (behind) settext(yytext);  // the scanned token that did not fit
    say(msg::collectorfailed);
    parseexit(stackbuffer);
  }
  if (!started) return std::nullopt;
  const std::string_view joined = textpool::finish();
  if (behind) settext(joined.substr(joined.size() - *behind));
  return joined;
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

std::optional<std::string_view> getrighthandside() { return gather(SEMICOLON); }

std::optional<std::string_view> getcompstatement() { return gather(CPAREN); }

std::optional<std::string_view> getstatementfromlast() {
  // The same as pushing the token back and gathering: it would come back
  // first, with the text stackbuffer holds now.
  return gather(SEMICOLON, true);
}

void resetstream() {
  stack.clear();
  stackbuffer.reset();
}

}  // namespace brelt
