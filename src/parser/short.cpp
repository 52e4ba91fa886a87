// The single-statement parser: exactly one statement written without braces,
// the body of an if, else-if, else, while, for or do.
#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "model/tree.hpp"
#include "parser/internal.hpp"
#include "parser/parser.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

namespace {

using parsing::currentscope;
using parsing::fail;

// An if without else: else and else if are taken by the enclosing block.
void shortif() {
  const int32_t begun = linecount;
  if (pop() != OPAREN) fail(msg::shortifexpectsparenthesis);
  const auto cond = getcompstatement();
  const int32_t token = pop();
  addcommand(currentscope(), IFTYPE, cond, begun);
  if (parsing::statementbody(token) != parsing::body::parsed) fail(msg::shortiffailed);
  // A closing node keeps the condition unless the body was braced.
  addcommand(currentscope(), CLOSEIFTYPE, token == OBRACE ? std::nullopt : cond);
}

}  // namespace

int yySHORTparse() {
  parsing::nesting level;
  switch (pop()) {
    case IDENTIFIER:
      parsing::simplestatement();
      return 1;
    case SEMICOLON:
      return 1;
    case RETURN:
      parsing::returnstatement();
      return 1;
    case IF:
      shortif();
      return 1;
    case WHILE:
      parsing::whilestatement();
      return 1;
    case FOR:
      parsing::forstatement(msg::parseerror);
      return 1;
    case DO:
      parsing::dostatement();
      return 1;
    case VARTYPE:
      fail(msg::declarationpointless);
    case CBRACE:
      fail(msg::bracefollowingif);
    default:
      return 0;
  }
}

}  // namespace brelt
