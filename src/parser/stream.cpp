#include "parser/stream.hpp"

#include <algorithm>
#include <deque>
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

// The copies of the texts callers push, in the order of their nodes on the
// stack (both are last in, first out): the last copy is the text of the
// topmost node that holds one. A deque, so that a copy stays where it is
// while others come and go, and its node's view of it stays valid.
std::deque<std::string> pushedcopies;

// The clause being gathered, written where it is kept.
textwriter clause;

// The text of the token just scanned becomes stackbuffer, as a view of
// where it lies.
void keepscanned() {
  stackline = tokenline;
  stackbuffer.point(yytext);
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
  try {
    clause.open();
    if (fromlast) {
      const std::string_view first = stackbuffer.view();
      clause.add(follow ? followrenaming(IDENTIFIER, first) : first, false);
    }
    // The tokens pushed back come first. Nothing pushes while a clause is
    // gathered, so once the stack is empty the rest come from the scanner.
    bool stopped = false;
    while (!stack.empty()) {
      const int32_t token = pop();
      if (token == stoptoken || token == ENDOFINPUT) {
        stopped = true;
        break;
      }
      clause.add(follow ? followrenaming(token, stackbuffer.view()) : stackbuffer.view(), started);
      started = true;
    }
    while (!stopped) {
      const int32_t token = yylex();
      if (token == ENDOFINPUT) break;
      keepscanned();
      if (token == stoptoken) break;
      clause.add(follow ? followrenaming(token, yytext) : yytext, started);
      started = true;
    }
    if (started) return clause.close();
    clause.drop();
    return nodetext();
  } catch (const std::bad_alloc&) {
    clause.drop();
    say(msg::collectorfailed);
    parseexit(stackbuffer);
  }
}

}  // namespace

void push(int32_t token, std::string_view text) {
  const std::string& copy = pushedcopies.emplace_back(text);
  stack.push_back({token, stackline, copy, true});
}

void pushlast(int32_t token) {
  // A text that stackbuffer only points to stays where it is; a copy is
  // copied again, since stackbuffer changes with the next token.
  if (stackbuffer.pointed()) {
    stack.push_back({token, stackline, stackbuffer.view(), false});
  } else {
    push(token, stackbuffer.view());
  }
}

int32_t pop() {
  if (!stack.empty()) {
    const stacknode top = stack.back();
    stack.pop_back();
    if (top.copied) {
      stackbuffer.take(std::move(pushedcopies.back()));  // the node is gone
      pushedcopies.pop_back();
    } else {
      stackbuffer.point(top.text);
    }
    stackline = top.line;
    return top.token;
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
  } else {
    stack.push_back({token, tokenline, yytext, false});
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
  pushedcopies.clear();
  stackbuffer.reset();
  stackline = 1;
}

}  // namespace brelt
