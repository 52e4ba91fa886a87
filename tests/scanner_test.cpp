// The scanner: which lexemes the source is cut into, the token codes and
// rewritten texts they come out as, and the line count along the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

using namespace std::string_literals;

using testing::join;

struct tok {
  int32_t code;
  std::string text;
  int32_t line;  // linecount right after the token was scanned
  bool operator==(const tok&) const = default;
};

// Lets a failed comparison of token lists print names instead of raw codes. The text goes out
// unescaped, so a token with a newline in it breaks the printed line.
std::ostream& operator<<(std::ostream& os, const tok& t) {
  return os << "{" << tokenname(t.code) << ", \"" << t.text << "\", " << t.line << "}";
}

struct scanned {
  std::vector<tok> tokens;
  int32_t lastline;     // linecount at end of input
  std::string strays;   // what went to msgout
};

// The tokens of the first length bytes of source (all of it by default).
scanned scanall(std::string_view source, std::size_t length = std::string_view::npos) {
  // The cut narrows the view and copies nothing, so the bytes after length still lie in memory
  // right behind the source. With the default npos, substr clamps to the whole text.
  source = source.substr(0, length);
  // The capture has to exist before the scan starts, because stray characters are reported while
  // yylex runs and are read back through streams.out() below.
  testing::capture streams;
  scanbegin(source);
  scanned result;
  // Bounded, so that a scanner that stops making progress fails instead of hanging.
  for (std::size_t n = 0; n <= source.size() + 1; ++n) {
    // Each token takes at least one byte, so size tokens and one ENDOFINPUT need size + 1 calls at
    // most; the loop allows one more. A scanner that is stuck runs the bound out and leaves size +
    // 2 tokens, more than a right answer can have.
    const int32_t code = yylex();
    if (code == ENDOFINPUT) break;
    // The text is copied because yytext is replaced by the next call and may point into the
    // source, which a caller may overwrite during the scan or drop after it.
    result.tokens.push_back({code, std::string(yytext), linecount});
  }
  // Read after the loop, so newlines behind the last token are in it as well: "\n\n\n" gives no
  // tokens and a last line of 4.
  result.lastline = linecount;
  result.strays = streams.out();
  return result;
}

// Builds the exact report expected for one dropped character. The value is passed apart from the
// text because the two do not follow from each other at a glance: a NUL byte has an empty text and
// value 0, and byte 0xe9 has value -23.
std::string stray(int line, const std::string& text, int value) {
  return join({"!!! line [", std::to_string(line), "]: string:[", text, "] index 0:[",
               std::to_string(value), "]\n"});
}

// One source and all that its scan must give. The defaults are checked like given values: a row
// that names no last line claims the source has no newline, and one that names no strays claims
// nothing was reported.
struct row {
  std::string source;
  std::vector<tok> tokens;
  int32_t lastline = 1;
  std::string strays = "";
};

class scanner : public ::testing::Test {
 protected:
  // The negation rewrite asks the symbol tables; here they are empty.
  void SetUp() override {
    // The tree is state outside the fixture, so it is torn down before it is set up and again
    // after the test. That keeps names declared elsewhere from changing what a negation is
    // rewritten to.
    killtree();
    setupparsetree();
  }
  void TearDown() override { killtree(); }

  // Scans each row from a fresh scanbegin and compares tokens, last line and strays apart. These
  // are EXPECT checks, so one bad row does not hide the ones after it, and the trace tells which
  // source failed.
  static void check(const std::vector<row>& rows) {
    for (const row& r : rows) {
      SCOPED_TRACE("source: \"" + r.source + "\"");
      const scanned got = scanall(r.source);
      EXPECT_EQ(got.tokens, r.tokens);
      EXPECT_EQ(got.lastline, r.lastline);
      EXPECT_EQ(got.strays, r.strays);
    }
  }
};

// Type names are known in fixed spellings, not regardless of case: "longInt" is a type, "longINT"
// is a name. The control keywords are known in lower case only. The longest run of name characters
// decides, so "integers" is one name and not "integer" followed by "s". A type keeps the spelling
// of the source in its text.
TEST_F(scanner, KeywordsAndTheirCaseForms) {
  check({
      {"bool Bool boolean Boolean char Char string String byte Byte",
       {{VARTYPE, "bool", 1}, {VARTYPE, "Bool", 1}, {VARTYPE, "boolean", 1},
        {VARTYPE, "Boolean", 1}, {VARTYPE, "char", 1}, {VARTYPE, "Char", 1},
        {VARTYPE, "string", 1}, {VARTYPE, "String", 1}, {VARTYPE, "byte", 1},
        {VARTYPE, "Byte", 1}}},
      {"short Short int Int integer Integer word Word long Long",
       {{VARTYPE, "short", 1}, {VARTYPE, "Short", 1}, {VARTYPE, "int", 1},
        {VARTYPE, "Int", 1}, {VARTYPE, "integer", 1}, {VARTYPE, "Integer", 1},
        {VARTYPE, "word", 1}, {VARTYPE, "Word", 1}, {VARTYPE, "long", 1},
        {VARTYPE, "Long", 1}}},
      {"longint longInt Longint LongInt void Void",
       {{VARTYPE, "longint", 1}, {VARTYPE, "longInt", 1}, {VARTYPE, "Longint", 1},
        {VARTYPE, "LongInt", 1}, {VARTYPE, "void", 1}, {VARTYPE, "Void", 1}}},
      {"if else elseif for while do return",
       {{IF, "if", 1}, {ELSE, "else", 1}, {ELSEIF, "elseif", 1}, {FOR, "for", 1},
        {WHILE, "while", 1}, {DO, "do", 1}, {RETURN, "return", 1}}},
      // Wrong case, or a keyword as the start of a longer name.
      {"INT BOOL iNt LONGINT longINT integers iffy done If Else WHILE Return voids",
       {{IDENTIFIER, "INT", 1}, {IDENTIFIER, "BOOL", 1}, {IDENTIFIER, "iNt", 1},
        {IDENTIFIER, "LONGINT", 1}, {IDENTIFIER, "longINT", 1}, {IDENTIFIER, "integers", 1},
        {IDENTIFIER, "iffy", 1}, {IDENTIFIER, "done", 1}, {IDENTIFIER, "If", 1},
        {IDENTIFIER, "Else", 1}, {IDENTIFIER, "WHILE", 1}, {IDENTIFIER, "Return", 1},
        {IDENTIFIER, "voids", 1}}},
      {"_ _x x1 a_b9 i",
       {{IDENTIFIER, "_", 1}, {IDENTIFIER, "_x", 1}, {IDENTIFIER, "x1", 1},
        {IDENTIFIER, "a_b9", 1}, {IDENTIFIER, "i", 1}}},
  });
}

// "else", whitespace and "if" form one token whose text keeps the whitespace, newlines included.
// What follows the "if" is not looked at, which is why "else iffy" gives "else if" and then "fy".
// When no whole "if" follows, as in "else i", the token is a plain ELSE and scanning goes on
// behind it.
TEST_F(scanner, ElseIf) {
  check({
      {"else if", {{ELSEIF, "else if", 1}}},
      {"else\n  if x", {{ELSEIF, "else\n  if", 2}, {IDENTIFIER, "x", 2}}, 2},
      {"else \t\r\n\n if", {{ELSEIF, "else \t\r\n\n if", 3}}, 3},
      {"else iffy", {{ELSEIF, "else if", 1}, {IDENTIFIER, "fy", 1}}},
      {"elseif(", {{ELSEIF, "elseif", 1}, {OPAREN, "(", 1}}},
      {"elseif if", {{ELSEIF, "elseif", 1}, {IF, "if", 1}}},
      {"else i", {{ELSE, "else", 1}, {IDENTIFIER, "i", 1}}},
      {"else\n{", {{ELSE, "else", 1}, {OBRACE, "{", 2}}, 2},
      {"elseif", {{ELSEIF, "elseif", 1}}},
      {"xelse if", {{IDENTIFIER, "xelse", 1}, {IF, "if", 1}}},
  });
}

TEST_F(scanner, IncrementsBecomeAssignments) {
  check({
      {"i++", {{IDENTIFIER, "i := i + 1", 1}}},
      {"count--", {{IDENTIFIER, "count := count - 1", 1}}},
      {"x ++;", {{IDENTIFIER, "x  := x  + 1", 1}, {SEMICOLON, ";", 1}}},
      {"n\t--", {{IDENTIFIER, "n\t := n\t - 1", 1}}},
      {"x\n\n++ y", {{IDENTIFIER, "x\n\n := x\n\n + 1", 3}, {IDENTIFIER, "y", 3}}, 3},
      {"x--1", {{IDENTIFIER, "x := x - 1", 1}, {NUMBER, "1", 1}}},
      {"x --5", {{IDENTIFIER, "x  := x  - 1", 1}, {NUMBER, "5", 1}}},
      {"a[i]++",
       {{IDENTIFIER, "a", 1}, {OBRACKET, "(", 1}, {IDENTIFIER, "i", 1}, {CBRACKET, ")", 1},
        {PLUS, "+", 1}, {PLUS, "+", 1}}},
      {"x+++y", {{IDENTIFIER, "x := x + 1", 1}, {PLUS, "+", 1}, {IDENTIFIER, "y", 1}}},
      {"x+ +", {{IDENTIFIER, "x", 1}, {PLUS, "+", 1}, {PLUS, "+", 1}}},
      {"x+-", {{IDENTIFIER, "x", 1}, {PLUS, "+", 1}, {MINUS, "-", 1}}},
      {"--x", {{MINUS, "-", 1}, {MINUS, "-", 1}, {IDENTIFIER, "x", 1}}},
      // The longer match wins over a keyword.
      {"int++", {{IDENTIFIER, "int := int + 1", 1}}},
      {"else ++", {{IDENTIFIER, "else  := else  + 1", 1}}},
      {"else if++", {{ELSEIF, "else if", 1}, {PLUS, "+", 1}, {PLUS, "+", 1}}},
  });
}

// A number is a lone 0, or a nonzero digit with the digits after it, so "007" is three tokens. A
// minus touching a nonzero digit belongs to the number whatever stands before it: "x-1" is a name
// and -1, with no MINUS between them, while "x - 1" has all three. "-0" splits because 0 cannot
// take the sign.
TEST_F(scanner, Numbers) {
  check({
      {"0 42 -5 1234567890 -987",
       {{NUMBER, "0", 1}, {NUMBER, "42", 1}, {NUMBER, "-5", 1}, {NUMBER, "1234567890", 1},
        {NUMBER, "-987", 1}}},
      {"007", {{NUMBER, "0", 1}, {NUMBER, "0", 1}, {NUMBER, "7", 1}}},
      {"0x1F", {{NUMBER, "0", 1}, {IDENTIFIER, "x1F", 1}}},
      {"1.5", {{NUMBER, "1", 1}, {NUMBER, "5", 1}}, 1, stray(1, ".", 46)},
      {"-0", {{MINUS, "-", 1}, {NUMBER, "0", 1}}},
      {"x-1", {{IDENTIFIER, "x", 1}, {NUMBER, "-1", 1}}},
      {"x - 1", {{IDENTIFIER, "x", 1}, {MINUS, "-", 1}, {NUMBER, "1", 1}}},
      {"a-b", {{IDENTIFIER, "a", 1}, {MINUS, "-", 1}, {IDENTIFIER, "b", 1}}},
      {"12ab", {{NUMBER, "12", 1}, {IDENTIFIER, "ab", 1}}},
      {"-", {{MINUS, "-", 1}}},
  });
}

TEST_F(scanner, EmptyParentheses) {
  check({
      {"foo();", {{IDENTIFIER, "foo", 1}, {SEMICOLON, "();", 1}}},
      {"foo( ) ;", {{IDENTIFIER, "foo", 1}, {SEMICOLON, "( ) ;", 1}}},
      {"f(\n)\r\n;x", {{IDENTIFIER, "f", 1}, {SEMICOLON, "(\n)\r\n;", 3}, {IDENTIFIER, "x", 3}}, 3},
      // Anything else after the ")" keeps both parentheses and the character.
      {"x = f() + 1;",
       {{IDENTIFIER, "x", 1}, {ASSIGN, ":=", 1}, {IDENTIFIER, "f", 1}, {OPAREN, "(", 1},
        {CPAREN, ")", 1}, {PLUS, "+", 1}, {NUMBER, "1", 1}, {SEMICOLON, ";", 1}}},
      {"if (f())",
       {{IF, "if", 1}, {OPAREN, "(", 1}, {IDENTIFIER, "f", 1}, {OPAREN, "(", 1},
        {CPAREN, ")", 1}, {CPAREN, ")", 1}}},
      {"f() }", {{IDENTIFIER, "f", 1}, {OPAREN, "(", 1}, {CPAREN, ")", 1}, {CBRACE, "}", 1}}},
      {"void main() {",
       {{VARTYPE, "void", 1}, {IDENTIFIER, "main", 1}, {OPAREN, "(", 1}, {CPAREN, ")", 1},
        {OBRACE, "{", 1}}},
      {"void main()\n{",
       {{VARTYPE, "void", 1}, {IDENTIFIER, "main", 1}, {OPAREN, "(", 1}, {CPAREN, ")", 1},
        {OBRACE, "{", 2}},
       2},
      {"void main() // entry\n{",
       {{VARTYPE, "void", 1}, {IDENTIFIER, "main", 1}, {OPAREN, "(", 1}, {CPAREN, ")", 1},
        {OBRACE, "{", 2}},
       2},
      {"f()", {{IDENTIFIER, "f", 1}, {OPAREN, "(", 1}, {CPAREN, ")", 1}}},
      {"f( \n", {{IDENTIFIER, "f", 1}, {OPAREN, "(", 1}}, 2},
      {"f(x);",
       {{IDENTIFIER, "f", 1}, {OPAREN, "(", 1}, {IDENTIFIER, "x", 1}, {CPAREN, ")", 1},
        {SEMICOLON, ";", 1}}},
  });
}

// The longest operator wins from the left: "===" is "==" and then "=", "<<=" is "<" and then "<=".
// Texts are already in the output language, so brackets come out as parentheses and only the code
// tells OBRACKET from OPAREN. A single "&" or "|" is no operator and is reported as a stray.
TEST_F(scanner, OperatorsAndPunctuation) {
  check({
      {"[ ] + - * / ; { } , ( )",
       {{OBRACKET, "(", 1}, {CBRACKET, ")", 1}, {PLUS, "+", 1}, {MINUS, "-", 1},
        {MULTIPLY, "*", 1}, {DIVIDE, "/", 1}, {SEMICOLON, ";", 1}, {OBRACE, "{", 1},
        {CBRACE, "}", 1}, {COMMA, ",", 1}, {OPAREN, "(", 1}, {CPAREN, ")", 1}}},
      {"< > <= >= && || != == =",
       {{LESSTHAN, "<", 1}, {GREATERTHAN, ">", 1}, {LESSEQUAL, "<=", 1},
        {GREATEREQUAL, ">=", 1}, {AND, "and", 1}, {OR, "or", 1}, {NOTEQUAL, "<>", 1},
        {EQUALS, "=", 1}, {ASSIGN, ":=", 1}}},
      {"!==", {{NOTEQUAL, "<>", 1}, {ASSIGN, ":=", 1}}},
      {"===", {{EQUALS, "=", 1}, {ASSIGN, ":=", 1}}},
      {"<<=", {{LESSTHAN, "<", 1}, {LESSEQUAL, "<=", 1}}},
      {"->", {{MINUS, "-", 1}, {GREATERTHAN, ">", 1}}},
      {"&&&", {{AND, "and", 1}}, 1, stray(1, "&", 38)},
      {"a & b | c", {{IDENTIFIER, "a", 1}, {IDENTIFIER, "b", 1}, {IDENTIFIER, "c", 1}}, 1,
       stray(1, "&", 38) + stray(1, "|", 124)},
      {"|", {}, 1, stray(1, "|", 124)},
  });
}

// The "!" must touch the name; before a space, a digit or a parenthesis it is a stray and the rest
// is scanned as usual. The rewrite takes the name alone, so in "!x++" the pluses are left over and
// no increment is made, and in "!a[1]" the index follows as its own tokens.
TEST_F(scanner, NegationOfUndeclaredNames) {
  check({
      {"!x", {{NOT, "x = 0", 1}}},
      {"!_x9", {{NOT, "_x9 = 0", 1}}},
      {"!x++", {{NOT, "x = 0", 1}, {PLUS, "+", 1}, {PLUS, "+", 1}}},
      {"!a[1]",
       {{NOT, "a = 0", 1}, {OBRACKET, "(", 1}, {NUMBER, "1", 1}, {CBRACKET, ")", 1}}},
      {"! done", {{IDENTIFIER, "done", 1}}, 1, stray(1, "!", 33)},
      {"!(a && b)",
       {{OPAREN, "(", 1}, {IDENTIFIER, "a", 1}, {AND, "and", 1}, {IDENTIFIER, "b", 1},
        {CPAREN, ")", 1}},
       1, stray(1, "!", 33)},
      {"!1", {{NUMBER, "1", 1}}, 1, stray(1, "!", 33)},
      {"!", {}, 1, stray(1, "!", 33)},
  });
}

// A literal needs its closing quote on the same line. Without one, the opening quote alone is
// returned as QUOTE and scanning resumes at the very next character, so the would-be content comes
// out as ordinary tokens. In a good literal the outer quotes become single ones, and "\n" closes
// the text, adds the two chr calls and opens it again, which leaves the empty '' at the end of
// 'Hi'+chr(13)+chr(10)+''.
TEST_F(scanner, StringsAndLoneQuotes) {
  check({
      {"\"hello\"", {{STRING, "'hello'", 1}}},
      // A literal ends at the first unescaped double quote.
      {"\"a\", \"b\"", {{STRING, "'a'", 1}, {COMMA, ",", 1}, {STRING, "'b'", 1}}},
      {"\"a\"b\"", {{STRING, "'a'", 1}, {IDENTIFIER, "b", 1}, {QUOTE, "\"", 1}}},
      {"\"\"\"", {{STRING, "''", 1}, {QUOTE, "\"", 1}}},
      {"print(\"Hi\\n\");",
       {{IDENTIFIER, "print", 1}, {OPAREN, "(", 1}, {STRING, "'Hi'+chr(13)+chr(10)+''", 1},
        {CPAREN, ")", 1}, {SEMICOLON, ";", 1}}},
      {"\"abc", {{QUOTE, "\"", 1}, {IDENTIFIER, "abc", 1}}},
      {"\"a\nb\"", {{QUOTE, "\"", 1}, {IDENTIFIER, "a", 1}, {IDENTIFIER, "b", 2}, {QUOTE, "\"", 2}},
       2},
      // The escaped quote cannot close, so nothing after it opens a literal either.
      {"\"x\\\"", {{QUOTE, "\"", 1}, {IDENTIFIER, "x", 1}, {QUOTE, "\"", 1}}, 1,
       stray(1, "\\", 92)},
      {"\"\\\"\\\"\\\"",
       {{QUOTE, "\"", 1}, {QUOTE, "\"", 1}, {QUOTE, "\"", 1}, {QUOTE, "\"", 1}}, 1,
       stray(1, "\\", 92) + stray(1, "\\", 92) + stray(1, "\\", 92)},
      // A backslash cannot escape the line end.
      {"\"a\\\n\"", {{QUOTE, "\"", 1}, {IDENTIFIER, "a", 1}, {QUOTE, "\"", 2}}, 2,
       stray(1, "\\", 92)},
      // A failed literal on one line does not spoil the next one.
      {"\"\\\"\n\"ok\"", {{QUOTE, "\"", 1}, {QUOTE, "\"", 1}, {STRING, "'ok'", 2}}, 2,
       stray(1, "\\", 92)},
  });
}

TEST_F(scanner, CommentsAndPreprocessorLines) {
  check({
      {"/* c */x", {{IDENTIFIER, "x", 1}}},
      {"a /* one */ b /* two */ c", {{IDENTIFIER, "a", 1}, {IDENTIFIER, "b", 1}, {IDENTIFIER, "c", 1}}},
      {"/* a\n b\n */ y", {{IDENTIFIER, "y", 3}}, 3},
      {"/**/z", {{IDENTIFIER, "z", 1}}},
      {"/*/", {{DIVIDE, "/", 1}, {MULTIPLY, "*", 1}, {DIVIDE, "/", 1}}},
      {"/* unclosed x",
       {{DIVIDE, "/", 1}, {MULTIPLY, "*", 1}, {IDENTIFIER, "unclosed", 1}, {IDENTIFIER, "x", 1}}},
      {"/* a\n/* b",
       {{DIVIDE, "/", 1}, {MULTIPLY, "*", 1}, {IDENTIFIER, "a", 1}, {DIVIDE, "/", 2},
        {MULTIPLY, "*", 2}, {IDENTIFIER, "b", 2}},
       2},
      {"/* a */ */", {{MULTIPLY, "*", 1}, {DIVIDE, "/", 1}}},
      {"/* a /* b */ c */", {{IDENTIFIER, "c", 1}, {MULTIPLY, "*", 1}, {DIVIDE, "/", 1}}},
      {"/* a \n /* b */ c", {{IDENTIFIER, "c", 2}}, 2},
      {"x = 1; // set\ny",
       {{IDENTIFIER, "x", 1}, {ASSIGN, ":=", 1}, {NUMBER, "1", 1}, {SEMICOLON, ";", 1},
        {IDENTIFIER, "y", 2}},
       2},
      {"a // b /* c */", {{IDENTIFIER, "a", 1}}},
      {"// no newline", {}},
      {"a / b", {{IDENTIFIER, "a", 1}, {DIVIDE, "/", 1}, {IDENTIFIER, "b", 1}}},
      {"#define X 1\nint", {{VARTYPE, "int", 2}}, 2},
      {"x # y\nz", {{IDENTIFIER, "x", 1}, {IDENTIFIER, "z", 2}}, 2},
      {"#", {}},
      {"#include <x>", {}},
  });
}

// Only "\n" moves the line count, which starts at 1; "\r" is skipped as a blank, so "\r\n" counts
// once.
TEST_F(scanner, WhitespaceAndLineCounting) {
  check({
      {"", {}},
      {"\n\n\n", {}, 4},
      {"int\r\nx;\r\n", {{VARTYPE, "int", 1}, {IDENTIFIER, "x", 2}, {SEMICOLON, ";", 2}}, 3},
      {" \t\r x", {{IDENTIFIER, "x", 1}}},
      {"a\n\n$", {{IDENTIFIER, "a", 1}}, 3, stray(3, "$", 36)},
  });
}

// Strays are handled byte by byte, so a character of two bytes gives two reports. The value is
// that of a signed char: 0xe9 is 233, printed as 233 - 256 = -23. The characters around a stray
// still form tokens, so 'a' in single quotes yields the name a and two reports.
TEST_F(scanner, StrayCharactersAreReportedAndDropped) {
  check({
      {"$%'.:?@\\^`~", {}, 1,
       stray(1, "$", 36) + stray(1, "%", 37) + stray(1, "'", 39) + stray(1, ".", 46) +
           stray(1, ":", 58) + stray(1, "?", 63) + stray(1, "@", 64) + stray(1, "\\", 92) +
           stray(1, "^", 94) + stray(1, "`", 96) + stray(1, "~", 126)},
      // Form feed and vertical tab are not whitespace.
      {"\f\v", {}, 1, stray(1, "\f", 12) + stray(1, "\v", 11)},
      {"\x01\x7f", {}, 1, stray(1, "\x01", 1) + stray(1, "\x7f", 127)},
      // Bytes 128 to 255 print as negative values.
      {"\xe9\x80\xff", {}, 1, stray(1, "\xe9", -23) + stray(1, "\x80", -128) + stray(1, "\xff", -1)},
      {"a\0b"s, {{IDENTIFIER, "a", 1}, {IDENTIFIER, "b", 1}}, 1, stray(1, "", 0)},
      {"c = 'a';",
       {{IDENTIFIER, "c", 1}, {ASSIGN, ":=", 1}, {IDENTIFIER, "a", 1}, {SEMICOLON, ";", 1}}, 1,
       stray(1, "'", 39) + stray(1, "'", 39)},
      {"x\xc3\xa9y", {{IDENTIFIER, "x", 1}, {IDENTIFIER, "y", 1}}, 1,
       stray(1, "\xc3", -61) + stray(1, "\xa9", -87)},
  });
}

// The variable data is set when a type keyword is returned and keeps its value until the next one
// or a new scanbegin. VOIDCODE is both the starting value and the code of void, so the row "int x;
// void" is the one that shows void being stored. In "int++" the increment is the longer match, so
// no type keyword is seen.
TEST_F(scanner, DataHoldsTheLastTypeKeyword) {
  const std::vector<std::pair<std::string, int32_t>> rows = {
      {"", VOIDCODE},          {"x y", VOIDCODE},       {"INT", VOIDCODE},
      {"bool", BOOLEANCODE},   {"Boolean", BOOLEANCODE}, {"char", CHARCODE},
      {"String", STRINGCODE},  {"byte", BYTECODE},     {"short", INTEGERCODE},
      {"Int", INTEGERCODE},    {"integer", INTEGERCODE}, {"Word", WORDCODE},
      {"long", LONGINTCODE},   {"longInt", LONGINTCODE}, {"int x; void", VOIDCODE},
      // Other tokens leave it alone; a name that only starts like a type does not count.
      {"char x = 1; if (y) z++; Integers", CHARCODE},
      {"int++", VOIDCODE},
  };
  for (const auto& [source, type] : rows) {
    SCOPED_TRACE(source);
    // The tokens are dropped on purpose: the scan runs to the end of the source for what it leaves
    // in data.
    scanall(source);
    EXPECT_EQ(data, type);
  }
}

// yyleng counts the characters taken from the source, not those of the rewritten text. "x ++" has
// length 4 although its yytext, "x  := x  + 1", has 12.
TEST_F(scanner, YylengIsTheLexemeAsMatched) {
  const std::vector<std::pair<std::string, std::size_t>> rows = {
      {"x ++", 4}, {"!done", 5}, {"\"a\\tb\"", 6}, {"&&", 2},      {"[", 1},
      {"();", 3},  {"( ) ;", 5}, {"else\nif", 7},  {"-12", 3},    {"=", 1},
  };
  for (const auto& [source, length] : rows) {
    SCOPED_TRACE(source);
    scanbegin(source);
    ASSERT_NE(yylex(), ENDOFINPUT);
    EXPECT_EQ(yyleng, length);
  }
}

TEST_F(scanner, EndOfInputRepeatsAndScanbeginResets) {
  // A named string, because the scanner reads the caller's bytes in place and the source has to
  // outlive every yylex call made on it.
  const std::string source = "int a\n\n";
  scanbegin(source);
  EXPECT_EQ(yylex(), VARTYPE);
  EXPECT_EQ(yylex(), IDENTIFIER);
  for (int i = 0; i < 3; ++i) {
    // The first of these calls skips the two newlines, giving 1 + 2 = 3. The later ones must
    // neither count them again nor bring back an old text.
    EXPECT_EQ(yylex(), ENDOFINPUT);
    EXPECT_TRUE(yytext.empty());
    EXPECT_EQ(linecount, 3);
  }
  EXPECT_EQ(yywrap(), 1);
  EXPECT_EQ(data, INTEGERCODE);

  const std::string next = "x";
  scanbegin(next);
  EXPECT_EQ(linecount, 1);
  EXPECT_EQ(data, VOIDCODE);
  EXPECT_TRUE(yytext.empty());
  EXPECT_EQ(yyleng, 0u);
  EXPECT_EQ(yylex(), IDENTIFIER);
  EXPECT_EQ(yytext, "x");
}

TEST_F(scanner, TheSourceEndsWhereItsViewEnds) {
  // Each source is the front of a longer text whose next byte would carry
  // the run on (a name, digits, blanks, an increment), so a run that reads
  // past the end of the source shows up as a longer token or a wrong line.
  struct cut {
    std::string text;
    // How many bytes of text are the source; the rest is bait that must not be read.
    std::size_t length;
    std::vector<tok> tokens;
    int32_t lastline;
  };
  // In the row with three newlines the source is "x", a space and two of them, so the last line is
  // 1 + 2 = 3; reading one byte too far would give 4. "x ++" cut to 3 is "x +", a name and a PLUS,
  // since half an increment is none.
  const std::vector<cut> cuts = {
      {"name_tail", 4, {{IDENTIFIER, "name", 1}}, 1},
      {"a b2cd", 4, {{IDENTIFIER, "a", 1}, {IDENTIFIER, "b2", 1}}, 1},
      {"12345", 3, {{NUMBER, "123", 1}}, 1},
      {"x -12", 4, {{IDENTIFIER, "x", 1}, {NUMBER, "-1", 1}}, 1},
      {"x \n\n\ny", 4, {{IDENTIFIER, "x", 1}}, 3},
      {"x ++", 3, {{IDENTIFIER, "x", 1}, {PLUS, "+", 1}}, 1},
      {"x ++", 2, {{IDENTIFIER, "x", 1}}, 1},
      {"int x", 2, {{IDENTIFIER, "in", 1}}, 1},
      {"else if", 6, {{ELSE, "else", 1}, {IDENTIFIER, "i", 1}}, 1},
      {"a\tb", 2, {{IDENTIFIER, "a", 1}}, 1},
  };
  for (const cut& c : cuts) {
    SCOPED_TRACE("source: \"" + c.text.substr(0, c.length) + "\"");
    // The source ends inside a buffer that holds the whole text.
    const std::string_view source(c.text.data(), c.length);
    scanbegin(source);
    std::vector<tok> got;
    for (std::size_t n = 0; n <= c.length + 1; ++n) {
      const int32_t code = yylex();
      if (code == ENDOFINPUT) break;
      got.push_back({code, std::string(yytext), linecount});
    }
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(linecount, c.lastline);
  }
}

TEST_F(scanner, EveryCutOfASourceEndingAtAPageIsScannedAsTheSameText) {
  // Runs longer than sixteen bytes, keywords and increments near the end:
  // each front of the text, placed so that its last byte is the last
  // readable one, gives the tokens of the same front scanned with more
  // memory behind it (a read past the end faults, or differs).
  const std::string text =
      "int a_long_name_of_forty_characters_here; while\n\n                    longInt x;"
      "  i  ++ ; else   if elseif return v--;\tvoid f() { }";
  // The bounds take in the empty front and the whole text, so each place in it is the end of a
  // source once.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const std::string front = text.substr(0, length);
    // The padding is made of name characters, so a read past the cut would lengthen a name or
    // keyword that ends there.
    const scanned roomy = scanall(front + std::string(64, 'z'), length);
    const testing::guarded fenced(front);
    const scanned tight = scanall(fenced.view(), length);
    EXPECT_EQ(tight.tokens, roomy.tokens);
    EXPECT_EQ(tight.lastline, roomy.lastline);
  }
}

TEST_F(scanner, UnchangedTextsPointIntoTheSource) {
  // The parser copies yytext anyway; the scanner itself must not.
  const std::string source = "counter 12345 else\n if";
  scanbegin(source);
  for (int32_t code = yylex(); code != ENDOFINPUT; code = yylex()) {
    // Both bounds are needed: a copied text would lie outside the source. Only lexemes that are
    // not rewritten qualify, and the "else\n if" does, since its whitespace is kept as it stands.
    EXPECT_GE(yytext.data(), source.data());
    EXPECT_LE(yytext.data() + yytext.size(), source.data() + source.size());
  }
}

// What a caller of sourcepassed may give back: the scan of a source whose
// bytes before reached - YYLMAX are overwritten at each call (a page given
// back reads as zeros) yields the same tokens as the scan of the intact one.
std::string passedsource;
// The callback is given nothing but the place reached, so the source it wipes and the log of its
// calls live at namespace scope.
std::vector<const char*> passedat;
void wipebehind(const char* reached) {
  passedat.push_back(reached);
  // A returned token has at most YYLMAX - 1 characters, so one that is still being read at reached
  // starts behind the wiped part. The subtraction is unsigned: reached must be at least YYLMAX
  // bytes into the source, or the count would wrap round.
  const auto upto = static_cast<std::size_t>(reached - passedsource.data()) - YYLMAX;
  std::fill_n(passedsource.begin(), upto, '\0');
}

TEST_F(scanner, TheSourceBehindTheReportedPlaceIsNotReadAgain) {
  std::string source;
  // Plain statements, a block comment and a line comment longer than a
  // step, and a token of the longest length allowed where a step ends.
  while (source.size() < 2 * scanstep) source += "if (a_12 <= -7) b = \"x\\ty\"; else c++;\n";
  // With the statements this makes a little over four steps: two of statements, one of block
  // comment, one of line comment. Each comment is at least a step long, so a step boundary falls
  // inside it.
  source += "/*" + std::string(scanstep + 5, '*') + "*/ x = 1; //" + std::string(scanstep, 'q') + "\n";
  // The spaces bring the source to YYLMAX / 2 bytes short of five steps, and the name of YYLMAX -
  // 1 characters then runs across that boundary, about half on each side.
  source += std::string(5 * scanstep - source.size() - YYLMAX / 2, ' ') + std::string(YYLMAX - 1, 'n');
  source += " (  ) ; last\n";
  // The reference scan runs before the callback is set, on a string of its own that the wiping
  // never touches.
  const scanned intact = scanall(source);

  passedsource = source;
  passedat.clear();
  sourcepassed = wipebehind;
  const scanned wiped = scanall(passedsource);
  // The pointer is global, so it is cleared at once; left set, the next scan of another source
  // would call wipebehind with a place outside passedsource.
  sourcepassed = nullptr;
  EXPECT_EQ(wiped.tokens, intact.tokens);
  EXPECT_EQ(wiped.lastline, intact.lastline);
  // A NUL byte that gets scanned is reported as a stray, so an empty report shows that none of the
  // wiped bytes was taken for source text.
  EXPECT_EQ(wiped.strays, "");
  // Called once per step or less often (a long comment passes several at
  // once), always further on, never past the end.
  ASSERT_GE(passedat.size(), 2u);
  for (std::size_t i = 0; i < passedat.size(); ++i) {
    const char* before = i == 0 ? passedsource.data() : passedat[i - 1];
    EXPECT_GE(passedat[i] - before, static_cast<std::ptrdiff_t>(scanstep));
    EXPECT_LT(passedat[i], passedsource.data() + passedsource.size());
  }
}

TEST(slashencount, AddsTheNewlinesOfItsText) {
  const std::vector<std::pair<std::string, int32_t>> rows = {
      {"", 0}, {"abc", 0}, {"\n", 1}, {"a\nb\r\n\n", 3}, {"\r\r", 0},
  };
  for (const auto& [text, newlines] : rows) {
    // Starting from 10 tells adding to the count apart from setting it.
    linecount = 10;
    slashencount(text);
    EXPECT_EQ(linecount, 10 + newlines) << text;
  }
}

TEST(tokenname, NamesEveryCodeAndOnlyThose) {
  const std::vector<std::pair<int32_t, std::string>> rows = {
      {ENDOFINPUT, "END"}, {IDENTIFIER, "IDENTIFIER"}, {VARTYPE, "VARTYPE"},
      {OPAREN, "OPAREN"},  {OBRACKET, "OBRACKET"},     {CBRACKET, "CBRACKET"},
      {NUMBER, "NUMBER"},  {ELSEIF, "ELSEIF"},         {QUOTE, "QUOTE"},
      {STRING, "STRING"},  {NOT, "NOT"},               {258, "?"},
      {271, "?"},          {283, "?"},                 {284, "?"},
      {256, "?"},          {295, "?"},                 {-1, "?"},
  };
  for (const auto& [code, name] : rows) EXPECT_EQ(tokenname(code), name) << code;
}

// The length limit: 8191 characters pass, 8192 end the run with status 2,
// for every token that is returned; skipped text has no limit.
class scannerlimit : public scanner {
 protected:
  // Scans until the fatal exit, which arrives here as a thrown fatalexit. Reaching the end of
  // input instead is a failure. The capture stands outside the try block so that the message can
  // still be read after the catch, and it must be the only thing written there.
  static void expectfatal(const std::string& source) {
    testing::capture streams;
    scanbegin(source);
    try {
      while (yylex() != ENDOFINPUT) {
      }
      ADD_FAILURE() << "no fatal exit for a source of " << source.size() << " characters";
    } catch (const fatalexit& exit) {
      EXPECT_EQ(exit.status, 2);
    }
    EXPECT_EQ(streams.err(), "token too large, exceeds YYLMAX\n");
  }
  // The source must be a single lexeme: the first token covers all of it, and the next call
  // already finds the end.
  static void expectscanned(const std::string& source, int32_t code) {
    testing::capture streams;
    scanbegin(source);
    EXPECT_EQ(yylex(), code);
    EXPECT_EQ(yyleng, source.size());
    EXPECT_EQ(yylex(), ENDOFINPUT);
    EXPECT_EQ(streams.err(), "");
  }
};

TEST_F(scannerlimit, ReturnedTokensStopAt8191Characters) {
  struct limitrow {
    std::string name;
    std::function<std::string(std::size_t)> make;  // a lexeme of exactly n characters
    int32_t code;
  };
  // Each maker subtracts its fixed characters from n, as in 1 + (n - 3) + 2 for the increment. The
  // limit is on the lexeme, not on the rewritten text: an increment of 8191 characters passes
  // though its assignment has 2 * 8189 + 8 = 16386. The number starts with 1 because a leading 0
  // would be a token of its own.
  const std::vector<limitrow> rows = {
      {"identifier", [](std::size_t n) { return std::string(n, 'x'); }, IDENTIFIER},
      {"number", [](std::size_t n) { return join({"1", std::string(n - 1, '0')}); }, NUMBER},
      {"string", [](std::size_t n) { return join({"\"", std::string(n - 2, 's'), "\""}); }, STRING},
      {"increment", [](std::size_t n) { return join({"x", std::string(n - 3, ' '), "++"}); }, IDENTIFIER},
      {"else if", [](std::size_t n) { return join({"else", std::string(n - 6, '\n'), "if"}); }, ELSEIF},
      {"empty parentheses", [](std::size_t n) { return join({"(", std::string(n - 3, ' '), ");"}); },
       SEMICOLON},
      {"negation", [](std::size_t n) { return join({"!", std::string(n - 1, 'n')}); }, NOT},
  };
  for (const limitrow& r : rows) {
    SCOPED_TRACE(r.name);
    expectscanned(r.make(YYLMAX - 1), r.code);
    expectfatal(r.make(YYLMAX));
  }
}

TEST_F(scannerlimit, SkippedTextHasNoLimit) {
  const std::size_t big = 3 * YYLMAX;
  const std::vector<std::string> sources = {
      std::string(big, ' '),
      std::string(big, '\n'),
      join({"// ", std::string(big, 'c'), "\n"}),
      join({"# ", std::string(big, 'c')}),
      join({"/* ", std::string(big, 'c'), " */"}),
  };
  for (const std::string& source : sources) {
    testing::capture streams;
    scanbegin(source);
    EXPECT_EQ(yylex(), ENDOFINPUT);
    EXPECT_EQ(streams.err(), "");
  }
  // A lone quote before a long unclosed line is one character, not a long lexeme.
  std::string unclosed = "\"";
  // Adds YYLMAX names of two letters, a space after each. No quote follows, so the search for the
  // end of a literal passes far more than the limit before it gives up, and only the quote itself
  // may count as the lexeme.
  for (std::size_t i = 0; i < big / 3; ++i) unclosed += "ab ";
  const scanned got = scanall(unclosed);
  // One QUOTE and one token for each "ab". This is an ASSERT because the next line indexes the
  // first token.
  ASSERT_EQ(got.tokens.size(), 1 + big / 3);
  EXPECT_EQ(got.tokens[0], (tok{QUOTE, "\"", 1}));
}

}  // namespace
}  // namespace brelt
