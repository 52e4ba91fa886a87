// The translation in-process: a run starts like the first, the spool changes
// nothing, the statuses, and the in-memory entry gives what translate gives.
#include <gtest/gtest.h>

#include <string>

#include "base/messages.hpp"
#include "emitter/scriptwriter.hpp"
#include "testing.hpp"
#include "translation/inmemory.hpp"
#include "translation/translate.hpp"

namespace brelt {
namespace {

TEST(translate, ASecondRunStartsLikeTheFirst) {
  const std::string source =
      "bool done;\nvoid f() { int i; }\nvoid main()\n{\n  int i;\n  if (!done) i++;\n}\n";
  std::string first, firstmessages;
  for (int run = 0; run < 3; ++run) {
    testing::capture streams;
    scriptwriter script;
    ASSERT_EQ(translate(source, script), 0);
    if (run == 0) {
      first = script.buffered();
      firstmessages = streams.out();
    }
    EXPECT_EQ(script.buffered(), first);
    EXPECT_EQ(streams.out(), firstmessages);
  }
  EXPECT_NE(first.find("if not done"), std::string::npos);
}

// resetstate() starts the warning bound again, as it does every other piece
// of state: the fuzzers scan many sources in one process with it alone.
TEST(translate, ResetStartsTheWarningBoundAgain) {
  const std::string many = "void main() { }\n" + std::string(10001, '@') + "\n";
  testing::capture streams;
  scriptwriter script;
  translate(many, script, true);
  ASSERT_TRUE(warningsfull());
  resetstate();
  EXPECT_FALSE(warningsfull());
  EXPECT_EQ(warningsnotprinted(), 0);
}

// Functions written to spools as soon as they are complete give the script,
// the messages and the status of a translation that keeps them all.
TEST(translate, SpooledFunctionsChangeNothing) {
  const char* const sources[] = {
      "void main() { }",
      "int f(int a) { return a; }\nvoid main() { int m; m = f(1); }\nvoid g() { while (x) x--; }\n",
      "void main() { m = 1; }\nint m;\nvoid g() { int m; }\nchar h() { bool b; b = !m; return b; }\n",
      "void f() { int i; }\nif (q) ;\nint i;\nvoid main() { i = 1; }\nvoid k() { int i; }\n",
      "void f() { x = 1; }\nvoid g() { }\n",                           // no main
      "void f() { x = 1; }\nvoid main() { }\nvoid g() { x = ; \n",    // the parse fails late
      "void f() { if (c) { int g() { x = 1; } } }\nvoid main() { }\n",  // a function inside one
      "void f() { int i; }\nvoid g() { int i; }\nvoid g() { }\n",    // defined twice
      // finished functions with parameters only, variables only, neither and
      // both, in the dump of a late error
      ("int f(int a) { }\nvoid g() { x = 1; }\nvoid h() { int v; v = 2; }\n"
       "int k(int p, char q) { int r; }\nvoid main() { int r; int r; }\n"),
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    std::string messages[2], errors[2], scripts[2];
    int statuses[2];
    for (int spooled = 0; spooled < 2; ++spooled) {
      testing::capture streams;
      scriptwriter script;
      spool early;
      statuses[spooled] = translate(source, script, false, spooled ? &early : nullptr);
      messages[spooled] = streams.out();
      errors[spooled] = streams.err();
      scripts[spooled] = script.buffered();
    }
    EXPECT_EQ(statuses[1], statuses[0]);
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(scripts[1], scripts[0]);
  }
}

TEST(translate, Statuses) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"void main() { }", 0},
      {"", 1},                       // no main
      {"void main() { x = 1;", 1},   // the parse fails
      {"x = 1;", 1},                 // a parse-error exit
      {"int x; int x;", 1},          // declared twice in one table
  };
  for (const auto& c : cases) {
    testing::capture streams;
    scriptwriter script;
    EXPECT_EQ(translate(c.source, script), c.status) << c.source;
  }
  std::string huge = "void main() { x = " + std::string(8192, 'a') + "; }";
  testing::capture streams;
  scriptwriter script;
  EXPECT_EQ(translate(huge, script), 2);
  EXPECT_EQ(streams.err(), "token too large, exceeds YYLMAX\n");
}

TEST(inmemory, TheScriptAndALineOfTheSourceForEachScriptLine) {
  const std::string source = "int g;\nvoid main()\n{\n  g = 1;\n}\n";
  scriptwriter script;
  {
    testing::capture streams;
    ASSERT_EQ(translate(source, script), 0);
  }
  testing::capture streams;
  const translation done = inmemory(source);
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.script, script.buffered());
  std::size_t lines = 0;
  for (char c : done.script) lines += c == '\n';
  EXPECT_EQ(done.lines.size(), lines);
  EXPECT_TRUE(done.messages.empty());
  EXPECT_EQ(streams.out(), "");  // nothing printed

  const translation failed = inmemory("int x; int x;");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.script, "");
  EXPECT_TRUE(failed.lines.empty());
  ASSERT_FALSE(failed.messages.empty());
  EXPECT_EQ(codeof(failed.messages[0].code), "declaredtwice");
  EXPECT_EQ(streams.out(), "");
}

}  // namespace
}  // namespace brelt
