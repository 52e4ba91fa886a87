// The lexeme rewrites: increments, negations and string literals, both as
// routines and as the texts the scanner hands over.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "scanner/rewrite.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

using testing::join;

struct textrow {
  std::string in;
  std::string out;
};

TEST(fixident, CopiesTheNameAndItsWhitespaceTwice) {
  const std::string longname(5000, 'v');
  const std::vector<textrow> rows = {
      {"i++", "i := i + 1"},
      {"count--", "count := count - 1"},
      {"i ++", "i  := i  + 1"},
      {"n\t\n--", "n\t\n := n\t\n - 1"},
      {"x_9\r\n  ++", "x_9\r\n   := x_9\r\n   + 1"},
      {join({longname, "--"}), join({longname, " := ", longname, " - 1"})},
  };
  std::string out = "left over from an earlier token";
  for (const textrow& r : rows) {
    fixident(r.in, out);
    EXPECT_EQ(out, r.out) << r.in.substr(0, 20);
  }
}

class negation : public ::testing::Test {
 protected:
  void SetUp() override {
    killtree();
    setupparsetree();
  }
  void TearDown() override { killtree(); }
  static std::string negate(const std::string& lexeme) {
    std::string out;
    nottest(lexeme, out);
    return out;
  }
};

TEST_F(negation, BooleansBecomeNotOthersACompareWithZero) {
  const std::string longname(6000, 'b');
  EXPECT_EQ(negate("!ready"), "ready = 0");  // not declared yet
  addtosymboltable(*root[0], 0, BOOLEANCODE, 0, "done");
  addtosymboltable(*root[0], 0, BOOLEANCODE, 0, "READY");
  addtosymboltable(*root[0], 0, INTEGERCODE, 0, "n");
  addtosymboltable(*root[0], 0, STRINGCODE, 0, "s");
  addtosymboltable(*root[0], 0, BOOLEANCODE, 0, longname);
  const std::vector<textrow> rows = {
      {"!done", "not done"},
      {"!Done", "not Done"},    // case is ignored, the name stays as written
      {"!ready", "not ready"},  // declared as READY
      {"!n", "n = 0"},
      {"!s", "s = 0"},
      {"!x", "x = 0"},
      {join({"!", longname}), join({"not ", longname})},
      {join({"!", longname, "c"}), join({longname, "c = 0"})},
  };
  for (const textrow& r : rows) EXPECT_EQ(negate(r.in), r.out) << r.in.substr(0, 20);
}

TEST_F(negation, TheScannerAsksWhenTheTokenIsScanned) {
  addtosymboltable(*root[0], 0, BOOLEANCODE, 0, "done");
  const std::string source = "if (!done && !n) !x";
  scanbegin(source);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {IF, "if"},   {OPAREN, "("}, {NOT, "not done"}, {AND, "and"},
      {NOT, "n = 0"}, {CPAREN, ")"}, {NOT, "x = 0"},
  };
  for (const auto& [code, text] : expected) {
    EXPECT_EQ(yylex(), code);
    EXPECT_EQ(yytext, text);
  }
  EXPECT_EQ(yylex(), ENDOFINPUT);
}

// Source literal -> text of the one STRING token it scans as.
TEST(fixstring, StringLiteralsBecomeTargetStrings) {
  const std::string longtext(5000, 'p');
  const std::string newline = "'+chr(13)+chr(10)+'";
  const std::vector<textrow> rows = {
      {R"("hello")", "'hello'"},
      {R"("")", "''"},
      {R"("a\tb")", "'a'+chr(9)+'b'"},
      {R"("done\n")", "'done'+chr(13)+chr(10)+''"},
      {R"("\n\n")", "''+chr(13)+chr(10)+''+chr(13)+chr(10)+''"},
      {R"("it\'s")", "'it''s'"},
      {R"("say \"hi\"")", "'say \"hi\"'"},
      {R"("don't")", "'don't'"},
      // Backslash pairs: a doubled backslash stays doubled and ends the pair.
      {R"("c:\\dir")", R"('c:\\dir')"},
      {R"("c:\\")", R"('c:\\')"},
      {R"("a\\n")", R"('a\\n')"},
      {R"("a\\\n")", join({"'a\\\\", newline, "'"})},
      // Unknown escapes keep the backslash and the character.
      {R"("\q\0\r")", R"('\q\0\r')"},
      {"\"tab\tinside\"", "'tab\tinside'"},
      {"\"\xe9t\xe9\"", "'\xe9t\xe9'"},
      // Long literals are rewritten whole, closing apostrophe included.
      {join({"\"", std::string(968, 'p'), "\""}), join({"'", std::string(968, 'p'), "'"})},
      {join({"\"", std::string(969, 'p'), "\""}), join({"'", std::string(969, 'p'), "'"})},
      {join({"\"", longtext, "\""}), join({"'", longtext, "'"})},
      {join({"\"", std::string(960, 'p'), R"(\n\n\n\n\n")"}),
       join({"'", std::string(960, 'p'), newline, newline, newline, newline, newline, "'"})},
  };
  killtree();
  setupparsetree();
  for (const textrow& r : rows) {
    SCOPED_TRACE(r.in.substr(0, 30));
    testing::capture streams;
    scanbegin(r.in);
    EXPECT_EQ(yylex(), STRING);
    EXPECT_EQ(yytext, r.out);
    EXPECT_EQ(yyleng, r.in.size());
    EXPECT_EQ(yylex(), ENDOFINPUT);
    EXPECT_EQ(streams.out(), "");
  }
}

// Texts the scanner never hands over (its literals end on a complete pair),
// but the routine still follows its escape table to the last character.
TEST(fixstring, EscapesAtTheVeryEnd) {
  const std::vector<textrow> rows = {
      {R"('x\')", "'x''"},
      {R"('x\)", R"('x\)"},
      {R"('x\\)", R"('x\\)"},
      {"", ""},
  };
  std::string out = "stale";
  for (const textrow& r : rows) {
    fixstring(r.in, out);
    EXPECT_EQ(out, r.out) << r.in;
  }
}

}  // namespace
}  // namespace brelt
