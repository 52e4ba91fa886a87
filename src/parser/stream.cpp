#include "parser/stream.hpp"

#include <new>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

std::vector<stacknode> stack;

namespace {

// The text of the clause being gathered; it keeps its room from one clause
// to the next.
std::string clause;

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
  // Set while stackbuffer lags behind the last scanned token: that token's
  // length, for the clause ends with it.
  std::optional<std::size_t> behind;
  try {
    if (fromlast) clause.append(*stackbuffer);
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
      if (started) clause.push_back(' ');
      started = true;
      clause.append(text);
    }
    if (behind) settext(std::string_view(clause).substr(clause.size() - *behind));
    return started ? storetext(clause) : nodetext();
  } catch (const std::bad_alloc&) {
    if (behind) settext(yytext);  // the scanned token that did not fit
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
