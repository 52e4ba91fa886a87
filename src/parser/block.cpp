// The block parser: declarations, function definitions and statements, up to
// the end of the input (global level) or a closing brace (inside a function).
#include <limits>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "model/lines.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "parser/internal.hpp"
#include "parser/parser.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

std::optional<std::string> identbuffer;
int32_t identline = 0;

namespace {

using parsing::currentscope;
using parsing::fail;

void declare(int32_t arraysize) {
  addtosymboltable(currentscope(), 0, data, arraysize, *identbuffer, identline);
  identbuffer.reset();
}

// After a type keyword: one name with its declarator, or a function
// definition. Gives false when the parse must end with 0.
// declaration: type name (";" | "," | "[" size "]" ("," | ";") | "(" function)
bool declaration() {
  // The caller has already popped the type keyword, but variable() expects to pop it itself, so it
  // goes back first.
  pushlast(VARTYPE);
  if (!variable()) fail(msg::parseerror);
  // Only peeked at: the scalar cases pop the separator themselves, while array() and function()
  // each pop their own opening bracket.
  switch (peek()) {
    case ENDOFINPUT:
      return false;
    case SEMICOLON:
      declare(0);
      pop();
      return true;
    case COMMA:
      declare(0);
      pop();
      // Puts the type back as if it had been written again, so in "int a, b;" the loop in yyparse
      // takes b as a new declaration.
      pushvartype(data);
      return true;
    case OBRACKET: {
      const int32_t size = array();
      // In a symbol entry, size 0 means a scalar, so a name declared with [0] gets no entry and is
      // dropped.
      if (size != 0) {
        declare(size);
      } else {
        identbuffer.reset();
      }
      const int32_t token = pop();
      if (token == COMMA) {
        pushvartype(data);
      } else if (token != SEMICOLON) {
        fail(msg::expectedsemicolon);
      }
      return true;
    }
    case OPAREN:
      if (*identbuffer == "main" && data != VOIDCODE) {
        identbuffer.reset();
        fail(msg::mainnotvoid);
      }
      return function() == 1;
    default:
      fail(msg::parseerror);
  }
}

// The block parser's if and else if: a missing "(" is said without a line.
void noparenthesis() { say(msg::ifexpectsparenthesis); }

constexpr parsing::statementrules blockrules{
    true,
    {noparenthesis, [] { say(msg::iffailed, linecount, "if"); }},
    msg::forfailed,
};
constexpr parsing::ifmessages elseifmessages{noparenthesis, [] { say(msg::iffailed, linecount, "else if"); }};

// elsestatement: else (taken) body
void elsestatement() {
  const int32_t begun = stackline;
  const int32_t token = pop();
  addcommand(currentscope(), ELSETYPE, std::nullopt, begun);
  switch (parsing::statementbody(token)) {
    case parsing::body::parsed:
      break;
    case parsing::body::failed:
      fail(msg::elsefailed);
    case parsing::body::unclosed:
      fail(msg::elsenotclosed);
  }
  addcommand(currentscope(), CLOSEELSETYPE, std::nullopt);
}

// The parameter list of the function being defined, after its OPAREN.
// parameters: ")" | type name { "," type name } ")"
void parameters() {
  for (;;) {
    // Tested at the start of every round, so an empty list ends here, and so does one with a comma
    // before the parenthesis.
    if (peek() == CPAREN) {
      pop();
      return;
    }
    if (!variable()) {
      say(msg::parameterexpected, lasttokentext().data());
      parseexit(stackbuffer);
    }
    addtosymboltable(currentscope(), 1, data, 0, *identbuffer);
    identbuffer.reset();
    switch (pop()) {
      case COMMA:
        continue;
      case CPAREN:
        return;
      case OBRACKET:
        fail(msg::arrayparameter);
      default:
        fail(msg::unknownparseerror);
    }
  }
}

// Converts a declared array size, clamping it to the int32_t range. Stopping once value passes
// 2^32 keeps the next multiplication from overflowing: "99999999999" stops after ten digits at
// 9999999999 and gives 2147483647, and with a minus sign -2147483648.
int32_t clampedsize(const std::string& text) {
  // The scanner only gives "0" or an optional minus sign and digits.
  const bool negative = !text.empty() && text[0] == '-';
  int64_t value = 0;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{1} << 32) break;  // far beyond either limit already
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

// block: { declaration | statement | else if ... | else ... } (end of input | "}")
int yyparse() {
  parsing::nesting level;
  for (;;) {
    const int32_t token = pop();
    if (parsing::statement(token, blockrules)) continue;
    switch (token) {
      case ENDOFINPUT:
        return varscope == 0 ? 1 : 0;
      case VARTYPE:
        if (!declaration()) return 0;
        break;
      case ELSEIF:
        parsing::ifstatement(ELSEIFTYPE, CLOSEELSEIFTYPE, elseifmessages);
        break;
      case ELSE:
        elsestatement();
        break;
      case CBRACE:
        if (varscope == 0) fail(msg::extraclosingbrace);
        pushlast(CBRACE);
        return 1;
      default:
        say(msg::unknowntoken, token, lasttokentext().data());
        return 0;
    }
  }
}

// variable: type name
int variable() {
  int32_t token = pop();
  if (token != VARTYPE) {
    pushlast(token);
    return 0;
  }
  token = pop();
  if (token != IDENTIFIER) return 0;
  identbuffer = stackbuffer.view();  // the one copy: stackbuffer may only point to the name
  identline = stackline;
  return 1;
}

// array: "[" number "]"
int32_t array() {
  pop();
  int32_t token = pop();
  if (token != NUMBER) {
    say(msg::arraysizenotnumber, token, lasttokentext().data());
    parseexit(stackbuffer);
  }
  // Converted before the next pop, while stackbuffer still holds the number.
  const int32_t size = clampedsize(*stackbuffer);
  token = pop();
  if (token != CBRACKET) {
    say(msg::arraysizenotclosed, token, lasttokentext().data());
    parseexit(stackbuffer);
  }
  return size;
}

// function: "(" parameters "{" block "}", after the type and the name
int function() {
  if (functiondefined(*identbuffer)) {
    say(msg::functiondefinedtwice, linecount, identbuffer->c_str());
    parseexit(stackbuffer);
  }
  addnewtreenode();
  varscope = nooffuncs - 1;
  treenode& defined = currentscope();
  defined.returntype = data;
  const int32_t slot = varscope;
  recordline(slot, functionline::name, identline);
  namefunction(*identbuffer);
  identbuffer.reset();
  pop();
  parameters();
  bool parsed = pop() == OBRACE;
  recordline(slot, functionline::body, linecount);
  parsed = parsed && parsing::bracedbody();
  if (parsed) parsing::checkreturn(defined);
  recordline(slot, functionline::end, linecount);
  varscope = 0;
  return parsed ? 1 : 0;
}

void pushvartype(int32_t type) { push(VARTYPE, typeword(type)); }

void resetparser() {
  identbuffer.reset();
  identline = 0;
  parsing::resetnesting();
}

}  // namespace brelt
