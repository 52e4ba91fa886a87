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

using parsing::fail;

// A name or a return at any level, an if without else (else and else if
// are taken by the enclosing block), and messages of its own.
constexpr parsing::statementrules shortrules{
    false,
    {[] { say(msg::shortifexpectsparenthesis, linecount); }, [] { say(msg::shortiffailed, linecount); }},
    msg::parseerror,
};

}  // namespace

// single statement: statement, with no declaration and no "}"
int yySHORTparse() {
  parsing::nesting level;
  const int32_t token = pop();
  if (parsing::statement(token, shortrules)) return 1;
  switch (token) {
    case VARTYPE:
      fail(msg::declarationpointless);
    case CBRACE:
      fail(msg::bracefollowingif);
    default:
      return 0;
  }
}

}  // namespace brelt
