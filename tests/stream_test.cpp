// The token stream: what pop, peek and push leave in stackbuffer, and how the
// clause collectors join token texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "translation/translate.hpp"
#include "model/tree.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {
namespace {

class stream : public ::testing::Test {
 protected:
  void start(const std::string& source) {
    text = source;
    resetstate();
    setupparsetree();
    scanbegin(text);
  }
  void TearDown() override { resetstate(); }
  std::string text;
};

TEST_F(stream, EndOfInputLeavesStackbufferAlone) {
  start("");
  EXPECT_EQ(pop(), ENDOFINPUT);
  EXPECT_FALSE(stackbuffer.has_value());
  start("x ;");
  EXPECT_EQ(pop(), IDENTIFIER);
  EXPECT_EQ(pop(), SEMICOLON);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pop(), ENDOFINPUT);
  EXPECT_EQ(*stackbuffer, ";");
}

TEST_F(stream, PeekKeepsStackbufferAndLeavesTheTokenForPop) {
  start("a == b");
  EXPECT_EQ(pop(), IDENTIFIER);
  EXPECT_EQ(peek(), EQUALS);
  EXPECT_EQ(*stackbuffer, "a");
  EXPECT_EQ(peek(), EQUALS);
  EXPECT_EQ(pop(), EQUALS);
  EXPECT_EQ(*stackbuffer, "=");
  // A peeked end of input comes back from the stack with the text current at the peek.
  EXPECT_EQ(pop(), IDENTIFIER);
  EXPECT_EQ(peek(), ENDOFINPUT);
  replacetext("other");
  EXPECT_EQ(pop(), ENDOFINPUT);
  EXPECT_EQ(*stackbuffer, "b");
}

TEST_F(stream, PeekRunsTheScannersSideEffects) {
  start("x\nlong");
  pop();
  EXPECT_EQ(peek(), VARTYPE);
  EXPECT_EQ(linecount, 2);
  EXPECT_EQ(data, LONGINTCODE);
}

TEST_F(stream, PushedTokensComeBackLastInFirstOut) {
  start("z");
  push(COMMA, ",");
  push(NUMBER, "7");
  EXPECT_FALSE(stackbuffer.has_value());
  EXPECT_EQ(pop(), NUMBER);
  EXPECT_EQ(*stackbuffer, "7");
  EXPECT_EQ(pop(), COMMA);
  EXPECT_EQ(*stackbuffer, ",");
  EXPECT_EQ(pop(), IDENTIFIER);
  EXPECT_EQ(*stackbuffer, "z");
}

// The scanner rewrites increments, strings and negations into a buffer that
// the next token overwrites; a text taken, peeked past or pushed back keeps
// its own bytes, and a text pushed back does not change with stackbuffer.
TEST_F(stream, RewrittenTextsOutliveTheScannersBuffer) {
  const struct {
    const char* source;
    const char* first;
    const char* second;
  } cases[] = {
      {"i++ j--", "i := i + 1", "j := j - 1"},
      {"\"a\\n\" \"b\\t\"", "'a'+chr(13)+chr(10)+''", "'b'+chr(9)+''"},
      {"!x !y", "x = 0", "y = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    start(c.source);
    pop();
    peek();  // scans the second (reading stackbuffer before would copy it)
    EXPECT_EQ(*stackbuffer, c.first);
    pushlast(NUMBER);  // the first again, above the peeked second
    push(COMMA, ",");
    EXPECT_EQ(pop(), COMMA);
    EXPECT_EQ(pop(), NUMBER);
    EXPECT_EQ(*stackbuffer, c.first);
    pop();
    EXPECT_EQ(*stackbuffer, c.second);
    EXPECT_EQ(pop(), ENDOFINPUT);
    EXPECT_EQ(*stackbuffer, c.second);
  }
}

TEST_F(stream, CollectorsJoinTextsWithOneSpace) {
  const struct {
    std::string source;
    bool statement;  // getrighthandside, else getcompstatement
    const char* result;  // nullptr: no text
    const char* rest;    // text of the token after the clause
  } cases[] = {
      {"x = a+1; y", true, "x := a + 1", "y"},
      {";", true, nullptr, nullptr},
      {"foo(a,   b);", true, "foo ( a , b )", nullptr},
      {"a == b && c != 0) {", false, "a = b and c <> 0", "{"},
      {"(a == b) && c)", false, "( a = b", "and"},
      {"a < b", false, "a < b", nullptr},
      {"i++)", false, "i := i + 1", nullptr},
  };
  for (const auto& c : cases) {
    start(c.source);
    const auto text = c.statement ? getrighthandside() : getcompstatement();
    if (c.result) {
      ASSERT_TRUE(text.present()) << c.source;
      EXPECT_EQ(text.view(), c.result) << c.source;
    } else {
      EXPECT_FALSE(text.present()) << c.source;
    }
    if (c.rest) {
      EXPECT_NE(pop(), ENDOFINPUT) << c.source;
      EXPECT_EQ(*stackbuffer, c.rest) << c.source;
    } else {
      EXPECT_EQ(pop(), ENDOFINPUT) << c.source;
    }
  }
}

// A statement gathered from the name just taken is what pushing the name
// back and gathering gives: the text, stackbuffer, and what comes next.
TEST_F(stream, AStatementFromTheLastTokenEqualsPushingItBack) {
  struct outcome {
    std::optional<std::string> text;
    std::optional<std::string> buffer;
    int32_t next;
    std::optional<std::string> nexttext;
    bool operator==(const outcome&) const = default;
  };
  const auto run = [&](const std::string& source, bool pushback, const char* pending) {
    start(source);
    EXPECT_EQ(pop(), IDENTIFIER) << source;
    if (pending) push(NUMBER, pending);
    nodetext text;
    if (pushback) {
      push(IDENTIFIER, *stackbuffer);
      text = getrighthandside();
    } else {
      text = getstatementfromlast();
    }
    outcome got;
    if (text) got.text = std::string(text.view());
    got.buffer = stackbuffer;
    got.next = pop();
    got.nexttext = stackbuffer;
    return got;
  };
  const struct {
    const char* source;
    const char* pending;  // a token already pushed back beneath the name
  } cases[] = {
      {"x = a+1; y", nullptr}, {"foo(); z", nullptr}, {"i++; n--;", nullptr},
      {"a[i] = \"s\\n\";", nullptr}, {"x = 1", nullptr}, {"x", nullptr},
      {"x ; y", "7"}, {"q", "8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.source, false, c.pending), run(c.source, true, c.pending)) << c.source;
  }
}

}  // namespace
}  // namespace brelt
