/*
 * Turns a token code into a name that can be printed. The list of code and name pairs is spread at
 * compile time into an array indexed by code, so that tokenname needs only a range check and one
 * load.
 */
#include "scanner/tokens.hpp"

#include <array>

namespace brelt {

namespace {

// These two must stay the lowest and highest nonzero codes, since they size the array and bound
// the lookup: 294 - 257 + 1 = 38 slots.
constexpr int32_t firstcode = IDENTIFIER;
constexpr int32_t lastcode = NOT;

struct codename {
  int32_t code;
  const char* name;
};

// One row per code; the gaps in the numbering (258, 271, 283, 284) have none.
constexpr codename codenames[] = {
    {IDENTIFIER, "IDENTIFIER"}, {VARTYPE, "VARTYPE"},
    {DO, "DO"},                 {FOR, "FOR"},
    {WHILE, "WHILE"},           {OPAREN, "OPAREN"},
    {CPAREN, "CPAREN"},         {OBRACE, "OBRACE"},
    {CBRACE, "CBRACE"},         {OBRACKET, "OBRACKET"},
    {CBRACKET, "CBRACKET"},     {SEMICOLON, "SEMICOLON"},
    {COMMA, "COMMA"},           {NUMBER, "NUMBER"},
    {RETURN, "RETURN"},         {IF, "IF"},
    {ELSE, "ELSE"},             {ELSEIF, "ELSEIF"},
    {EQUALS, "EQUALS"},         {ASSIGN, "ASSIGN"},
    {PLUS, "PLUS"},             {MINUS, "MINUS"},
    {MULTIPLY, "MULTIPLY"},     {DIVIDE, "DIVIDE"},
    {QUOTE, "QUOTE"},           {LESSTHAN, "LESSTHAN"},
    {GREATERTHAN, "GREATERTHAN"}, {LESSEQUAL, "LESSEQUAL"},
    {GREATEREQUAL, "GREATEREQUAL"}, {STRING, "STRING"},
    {AND, "AND"},               {OR, "OR"},
    {NOTEQUAL, "NOTEQUAL"},     {NOT, "NOT"},
};

// Indexed by code - firstcode, so that a lookup is one load.
constexpr auto namebycode = [] {
  // The braces set each slot to null first, so a code without a row, such as 258 at index 1, stays
  // null and tokenname answers "?" for it.
  std::array<const char*, lastcode - firstcode + 1> names{};
  for (const codename& row : codenames) names[row.code - firstcode] = row.name;
  return names;
}();

}  // namespace

const char* tokenname(int32_t code) {
  if (code == ENDOFINPUT) return "END";
  if (code < firstcode || code > lastcode) return "?";
  const char* name = namebycode[code - firstcode];
  return name ? name : "?";
}

}  // namespace brelt
