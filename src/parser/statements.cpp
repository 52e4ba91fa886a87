// The statements that both parsers accept with the same nodes and messages.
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

treenode& currentscope() { return *root[varscope]; }

// A loop body: braced, or one statement.
bool loopbody() {
  if (peek() == OBRACE) {
    pop();
    return bracedbody();
  }
  return yySHORTparse() == 1;
}

}  // namespace

void fail(message<int32_t> m) {
  say(m, linecount);
  parseexit(stackbuffer);
}

const char* lasttext() { return stackbuffer ? stackbuffer->c_str() : "(null)"; }

nesting::nesting() {
  // The driver's own call parses the whole source; every level below it is
  // one nested body.
  if (++depth > MAXNESTING + 1) fail(msg::nestedtoodeeply);
}
nesting::~nesting() { --depth; }
void resetnesting() { depth = 0; }

bool bracedbody() { return yyparse() == 1 && pop() == CBRACE; }

void simplestatement() {
  // The name just taken begins the statement, as if pushed back.
  addcommand(currentscope(), ASSIGNMENTTYPE, getstatementfromlast());
}

void returnstatement() {
  const auto value = getrighthandside();
  if (currentscope().returntype == VOIDCODE && value) {
    fail(msg::returnvaluefromvoid);
  }
  addcommand(currentscope(), RETURNTYPE, value);
}

void whilestatement() {
  if (pop() != OPAREN) fail(msg::whileexpectsparenthesis);
  addcommand(currentscope(), WHILETYPE, getcompstatement());
  if (!loopbody()) {
    say(msg::whilefailed, linecount, lasttext());
    parseexit(stackbuffer);
  }
  addcommand(currentscope(), CLOSEWHILETYPE, std::nullopt);
}

void forstatement(message<int32_t> failmessage) {
  if (pop() != OPAREN) fail(msg::forexpectsparenthesis);
  const auto init = getrighthandside();
  const auto cond = getrighthandside();
  const auto step = getcompstatement();
  addcommand(currentscope(), FORTYPE, init);
  addcommand(currentscope(), WHILETYPE, cond);
  if (!loopbody()) fail(failmessage);
  addcommand(currentscope(), CLOSEFORTYPE, step);
}

void dostatement() {
  addcommand(currentscope(), DOTYPE, std::nullopt);
  if (peek() == OBRACE) {
    pop();
    if (yyparse() != 1) fail(msg::dofailed);
    if (pop() != CBRACE) fail(msg::donotclosed);
  } else if (yySHORTparse() != 1) {
    fail(msg::dobadlyformed);
  }
  // The while is taken first, and the parenthesis only after it.
  if (pop() != WHILE || pop() != OPAREN) fail(msg::domissingwhile);
  addcommand(currentscope(), CLOSEDOTYPE, getcompstatement());
  if (pop() != SEMICOLON) fail(msg::domissingsemicolon);
}

}  // namespace brelt::parsing
