#pragma once
// Token codes. The values are visible to users: some parser messages print
// a code as a number.
#include <cstdint>

namespace brelt {

enum tokencode : int32_t {
  ENDOFINPUT = 0,
  IDENTIFIER = 257,
  VARTYPE = 259,
  DO = 260,
  FOR = 261,
  WHILE = 262,
  OPAREN = 263,
  CPAREN = 264,
  OBRACE = 265,
  CBRACE = 266,
  OBRACKET = 267,
  CBRACKET = 268,
  SEMICOLON = 269,
  COMMA = 270,
  NUMBER = 272,
  RETURN = 273,
  IF = 274,
  ELSE = 275,
  ELSEIF = 276,
  EQUALS = 277,
  ASSIGN = 278,
  PLUS = 279,
  MINUS = 280,
  MULTIPLY = 281,
  DIVIDE = 282,
  QUOTE = 285,
  LESSTHAN = 286,
  GREATERTHAN = 287,
  LESSEQUAL = 288,
  GREATEREQUAL = 289,
  STRING = 290,
  AND = 291,
  OR = 292,
  NOTEQUAL = 293,
  NOT = 294,
};

/// The name of a token code ("IDENTIFIER", ...), "END" for 0, "?" for an unused value.
const char* tokenname(int32_t code);

}  // namespace brelt
