// Fuzz target: the scanner alone, every token of the fuzzer's bytes. Beyond
// the sanitizers it checks the scanner's promises: only known token codes,
// the fixed text of every fixed-text token, lexemes within the limit, a line
// count that ends at one more than the number of newlines, and end of input
// answered again on every later call.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "diagnostics/messages.hpp"
#include "driver/fatal.hpp"
#include "driver/translate.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace {

using namespace brelt;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The tokens whose text never depends on the lexeme; empty: not one of them.
std::string_view fixedtext(int32_t code) {
  switch (code) {
    case DO: return "do";
    case FOR: return "for";
    case WHILE: return "while";
    case OPAREN: return "(";
    case CPAREN: return ")";
    case OBRACE: return "{";
    case CBRACE: return "}";
    case OBRACKET: return "(";
    case CBRACKET: return ")";
    case COMMA: return ",";
    case RETURN: return "return";
    case IF: return "if";
    case ELSE: return "else";
    case EQUALS: return "=";
    case ASSIGN: return ":=";
    case PLUS: return "+";
    case MINUS: return "-";
    case MULTIPLY: return "*";
    case DIVIDE: return "/";
    case QUOTE: return "\"";
    case LESSTHAN: return "<";
    case GREATERTHAN: return ">";
    case LESSEQUAL: return "<=";
    case GREATEREQUAL: return ">=";
    case AND: return "and";
    case OR: return "or";
    case NOTEQUAL: return "<>";
    default: return {};
  }
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool isletter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool isnumber(std::string_view text) {
  if (text == "0") return true;
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() && text[0] >= '1' && text[0] <= '9' && std::all_of(text.begin(), text.end(), isdigit);
}

void checktoken(int32_t code) {
  check(yyleng >= 1 && yyleng < YYLMAX, "a token's lexeme has 1 to 8191 characters");
  if (const std::string_view fixed = fixedtext(code); !fixed.empty()) {
    check(yytext == fixed, "a fixed-text token carries its fixed text");
    return;
  }
  switch (code) {
    case IDENTIFIER:
    case VARTYPE:
      check(!yytext.empty() && isletter(yytext[0]), "a name starts with a letter");
      break;
    case ELSEIF:
      check(yytext.substr(0, 4) == "else" && yytext.substr(yytext.size() - 2) == "if", "else if");
      break;
    case NUMBER:
      check(isnumber(yytext), "a number is 0 or -?[1-9][0-9]*");
      break;
    case SEMICOLON:
      check(yytext == ";" || (yytext.front() == '(' && yytext.back() == ';'), "; or ( ) ;");
      break;
    case STRING:
      check(!yytext.empty() && yytext[0] == '\'', "a string starts with an apostrophe");
      break;
    case NOT:
      check(yytext.starts_with("not ") || yytext.ends_with(" = 0"), "a negation is rewritten");
      break;
    default:
      check(false, "a known token code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  msgout = errout = nowhere;
  const std::string_view source(reinterpret_cast<const char*>(bytes), size);
  resetstate();
  scanbegin(source);
  std::size_t consumed = 0;
  int32_t lastline = linecount;
  try {
    for (int32_t code; (code = yylex()) != ENDOFINPUT;) {
      checktoken(code);
      consumed += yyleng;
      check(linecount >= lastline, "the line count never falls");
      lastline = linecount;
    }
  } catch (const fatalexit& exit) {
    check(exit.status == 2, "the scanner's fatal exits end with status 2");
    check(size >= YYLMAX, "only a source of 8192 bytes or more has a token that long");
    return 0;
  }
  check(consumed <= size, "tokens take no more than the source holds");
  check(yytext.empty(), "no text after end of input");
  const auto newlines = std::count(source.begin(), source.end(), '\n');
  check(linecount == 1 + newlines, "every newline is counted once");
  check(yylex() == ENDOFINPUT && yylex() == ENDOFINPUT, "end of input, again and again");
  return 0;
}
