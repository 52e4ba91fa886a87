// The statements that both parsers accept, with the rules and messages in
// which they differ as parameters.
#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "model/tree.hpp"
#include "parser/internal.hpp"
#include "parser/parser.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt::parsing {

namespace {

int depth = 0;

// The rest of a braced body after its OBRACE.
body bracedrest() {
  if (yyparse() != 1) return body::failed;
  return pop() == CBRACE ? body::parsed : body::unclosed;
}

body singlestatement() { return yySHORTparse() == 1 ? body::parsed : body::failed; }

bool loopbody() { return nextbody() == body::parsed; }

}  // namespace

void fail(message<int32_t> m) {
  say(m, linecount);
  parseexit(stackbuffer);
}

nesting::nesting() {
  // translate()'s own call parses the whole source; every level below it is
  // one nested body.
  if (++depth > MAXNESTING + 1) fail(msg::nestedtoodeeply);
}
nesting::~nesting() { --depth; }
void resetnesting() { depth = 0; }

// bracedbody: "{" (taken) block "}"
bool bracedbody() { return yyparse() == 1 && pop() == CBRACE; }

// statementbody: "{" (taken) block "}" | statement (its first token taken)
body statementbody(int32_t token) {
  if (token == OBRACE) return bracedrest();
  if (stackbuffer) {
    pushlast(token);
  } else {
    push(token, lasttokentext());
  }
  return singlestatement();
}

// nextbody: "{" block "}" | statement, the first token not yet taken
body nextbody() {
  // Only peeked: until the body's first token is taken, messages still quote
  // the one before it.
  if (peek() != OBRACE) return singlestatement();
  pop();
  return bracedrest();
}

// Each statement's opening node gets the line its first token begins on,
// taken just before: a statement may run over several lines, and the
// scanner may have read past that token already.

namespace {

// simplestatement: name (taken) tokens ";"
void simplestatement() {
  // The name just taken begins the statement, as if pushed back.
  const int32_t begun = stackline;
  addcommand(currentscope(), ASSIGNMENTTYPE, getstatementfromlast(), begun);
}

// returnstatement: return (taken) [tokens] ";"
void returnstatement() {
  const int32_t begun = stackline;
  const auto value = getrighthandside();
  if (currentscope().returntype == VOIDCODE && value) {
    fail(msg::returnvaluefromvoid);
  }
  addcommand(currentscope(), RETURNTYPE, value, begun);
}

// whilestatement: while (taken) "(" condition ")" body
void whilestatement() {
  const int32_t begun = stackline;
  if (pop() != OPAREN) fail(msg::whileexpectsparenthesis);
  addcommand(currentscope(), WHILETYPE, getcompstatement(), begun);
  if (!loopbody()) {
    say(msg::whilefailed, linecount, lasttokentext().data());
    parseexit(stackbuffer);
  }
  addcommand(currentscope(), CLOSEWHILETYPE, std::nullopt);
}

// forstatement: for (taken) "(" init ";" condition ";" step ")" body
void forstatement(message<int32_t> failmessage) {
  const int32_t begun = stackline;
  if (pop() != OPAREN) fail(msg::forexpectsparenthesis);
  const auto init = getrighthandside();
  const auto cond = getrighthandside();
  const auto step = getcompstatement();
  addcommand(currentscope(), FORTYPE, init, begun);
  addcommand(currentscope(), WHILETYPE, cond, begun);
  if (!loopbody()) fail(failmessage);
  addcommand(currentscope(), CLOSEFORTYPE, step);
}

// dostatement: do (taken) body while "(" condition ")" ";"
void dostatement() {
  addcommand(currentscope(), DOTYPE, std::nullopt);
  const bool braced = peek() == OBRACE;
  switch (nextbody()) {
    case body::parsed:
      break;
    case body::failed:
      if (braced) fail(msg::dofailed);
      fail(msg::dobadlyformed);
    case body::unclosed:
      fail(msg::donotclosed);
  }
  // The while is taken first, and the parenthesis only after it.
  if (pop() != WHILE || pop() != OPAREN) fail(msg::domissingwhile);
  addcommand(currentscope(), CLOSEDOTYPE, getcompstatement());
  if (pop() != SEMICOLON) fail(msg::domissingsemicolon);
}

}  // namespace

// ifstatement: if (taken) "(" condition ")" body
void ifstatement(int32_t opentype, int32_t closetype, const ifmessages& messages) {
  const int32_t begun = stackline;
  if (pop() != OPAREN) {
    messages.noparenthesis();
    parseexit(stackbuffer);
  }
  const auto cond = getcompstatement();
  const int32_t token = pop();
  addcommand(currentscope(), opentype, cond, begun);
  if (statementbody(token) != body::parsed) {
    messages.failed();
    parseexit(stackbuffer);
  }
  // A closing node keeps the condition unless the body was braced.
  addcommand(currentscope(), closetype, token == OBRACE ? std::nullopt : cond);
}

// statement: simplestatement | ";" | returnstatement | ifstatement | whilestatement
//   | forstatement | dostatement
bool statement(int32_t token, const statementrules& rules) {
  switch (token) {
    case IDENTIFIER:
      if (rules.functionsonly && varscope == 0) fail(msg::assignmentatglobal);
      simplestatement();
      return true;
    case SEMICOLON:
      return true;
    case RETURN:
      if (rules.functionsonly && varscope == 0) {
        say(msg::returnatglobal);
        parseexit(stackbuffer);
      }
      returnstatement();
      return true;
    case IF:
      ifstatement(IFTYPE, CLOSEIFTYPE, rules.ifs);
      return true;
    case WHILE:
      whilestatement();
      return true;
    case FOR:
      forstatement(rules.forfailed);
      return true;
    case DO:
      dostatement();
      return true;
    default:
      return false;
  }
}

}  // namespace brelt::parsing
