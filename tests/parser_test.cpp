// The command nodes each construct records, seen through the command-list
// dump: types, texts (including the condition a closing node repeats) and
// the line each node was recorded on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "dumps/dumps.hpp"
#include "translation/translate.hpp"
#include "model/tree.hpp"
#include "parser/parser.hpp"
#include "scanner/scanner.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

// What one parse leaves behind: the value yyparse returned, the command-list dump printed
// afterwards, and whatever went to standard output while parsing. Text on standard error is not
// kept here.
struct parsed {
  int result;
  std::string commands;
  std::string messages;
};

// Runs a source through scanner and parser from a fresh state. The state is reset first, then the
// scanner gets the source and the tree is set up, and only then may yyparse run. The closing reset
// keeps a case from leaking into the next one, but also means that callers get texts only and
// cannot look at the tree. A fatalexit thrown by yyparse passes straight through.
parsed parse(const std::string& source) {
  testing::capture streams;
  resetstate();
  scanbegin(source);
  setupparsetree();
  parsed out{};
  out.result = yyparse();
  // Has to be read before the dump is printed, since its length marks where the dump starts in the
  // same stream.
  out.messages = streams.out();
  printcommandlist();
  // The stream still holds the parse messages in front, so they are cut off by length.
  out.commands = streams.out().substr(out.messages.size());
  resetstate();
  return out;
}

// Statements inside main, one line: every node records line 1.
std::string inmain(const std::string& body) { return "void main() { " + body + " }"; }

// Builds the dump expected for a source made by inmain: the global list is empty, so its header is
// followed directly by main's. The single line "RETURNTYPE -- NULL" becomes "1 -- RETURNTYPE --
// NULL" below both headers.
std::string nodes(const std::vector<std::string>& lines) {
  std::string out = "command list for: global\ncommand list for: main\n";
  for (const auto& line : lines) out += "1 -- " + line + "\n";
  return out;
}

// A for loop gives a FORTYPE with the start, a WHILETYPE with the condition and a CLOSEFORTYPE
// with the step. An if closed by a brace repeats no condition, while one with a single statement
// as its body does. An else is recorded as a statement of its own: it needs no if before it, and
// it comes after the closing nodes of all the constructs still open, as the nested rows show.
TEST(parser, NodeSequences) {
  const struct {
    std::string body;
    // Without the line number, which nodes() puts in front.
    std::vector<std::string> nodes;
  } cases[] = {
      {"x = y * 2;", {"ASSIGNMENTTYPE -- x := y * 2"}},
      {"i++;", {"ASSIGNMENTTYPE -- i := i + 1"}},
      {"foo(a, b);", {"ASSIGNMENTTYPE -- foo ( a , b )"}},
      {"return;", {"RETURNTYPE -- NULL"}},
      {";", {}},
      {"if (a) { x = 1; }", {"IFTYPE -- a", "ASSIGNMENTTYPE -- x := 1", "CLOSEIFTYPE -- NULL"}},
      {"if (a) x = 1;", {"IFTYPE -- a", "ASSIGNMENTTYPE -- x := 1", "CLOSEIFTYPE -- a"}},
      {"else if (b) { }", {"ELSEIFTYPE -- b", "CLOSEELSEIFTYPE -- NULL"}},
      {"else if (b) ;", {"ELSEIFTYPE -- b", "CLOSEELSEIFTYPE -- b"}},
      {"else { }", {"ELSETYPE -- NULL", "CLOSEELSETYPE -- NULL"}},
      {"else ;", {"ELSETYPE -- NULL", "CLOSEELSETYPE -- NULL"}},
      {"while (a) ;", {"WHILETYPE -- a", "CLOSEWHILETYPE -- NULL"}},
      {"for (;;) x++;",
       {"FORTYPE -- NULL", "WHILETYPE -- NULL", "ASSIGNMENTTYPE -- x := x + 1", "CLOSEFORTYPE -- NULL"}},
      {"for (i = 0; i < n; i++) { }",
       {"FORTYPE -- i := 0", "WHILETYPE -- i < n", "CLOSEFORTYPE -- i := i + 1"}},
      {"do x++; while (x < 3);", {"DOTYPE -- NULL", "ASSIGNMENTTYPE -- x := x + 1", "CLOSEDOTYPE -- x < 3"}},
      {"do do x++; while (a); while (b);",
       {"DOTYPE -- NULL", "DOTYPE -- NULL", "ASSIGNMENTTYPE -- x := x + 1", "CLOSEDOTYPE -- a",
        "CLOSEDOTYPE -- b"}},
      {"if (a == 1) x = 2; else { y = 3; }",
       {"IFTYPE -- a = 1", "ASSIGNMENTTYPE -- x := 2", "CLOSEIFTYPE -- a = 1", "ELSETYPE -- NULL",
        "ASSIGNMENTTYPE -- y := 3", "CLOSEELSETYPE -- NULL"}},
      {"if (a) if (b) x = 1; else y = 2;",
       {"IFTYPE -- a", "IFTYPE -- b", "ASSIGNMENTTYPE -- x := 1", "CLOSEIFTYPE -- b", "CLOSEIFTYPE -- a",
        "ELSETYPE -- NULL", "ASSIGNMENTTYPE -- y := 2", "CLOSEELSETYPE -- NULL"}},
      {"while (b) if (a) x = 1; else y = 2;",
       {"WHILETYPE -- b", "IFTYPE -- a", "ASSIGNMENTTYPE -- x := 1", "CLOSEIFTYPE -- a",
        "CLOSEWHILETYPE -- NULL", "ELSETYPE -- NULL", "ASSIGNMENTTYPE -- y := 2", "CLOSEELSETYPE -- NULL"}},
      {"while (a) if (b) x = 1;",
       {"WHILETYPE -- a", "IFTYPE -- b", "ASSIGNMENTTYPE -- x := 1", "CLOSEIFTYPE -- b",
        "CLOSEWHILETYPE -- NULL"}},
      {"int a; a = 1;", {"ASSIGNMENTTYPE -- a := 1"}},
  };
  for (const auto& c : cases) {
    const parsed p = parse(inmain(c.body));
    // Streamed after each check, the body tells which row failed.
    EXPECT_EQ(p.result, 1) << c.body;
    EXPECT_EQ(p.commands, nodes(c.nodes)) << c.body;
  }
}

TEST(parser, NodesRecordTheLineTheirStatementBeginsOn) {
  // An opening node is recorded once its body's first token was read, but
  // keeps the line its statement began on; a closing node has the line the
  // scanner reached, its closing brace's or its body's.
  const struct {
    std::string body;
    std::string nodes;
  } cases[] = {
      {"  if (a)\n  {\n    x = 1;\n  }\n",
       "3 -- IFTYPE -- a\n5 -- ASSIGNMENTTYPE -- x := 1\n6 -- CLOSEIFTYPE -- NULL\n"},
      {"  if (a) x = 1;\n  else if (b)\n    x = 2;\n  else\n  {\n  }\n",
       "3 -- IFTYPE -- a\n3 -- ASSIGNMENTTYPE -- x := 1\n3 -- CLOSEIFTYPE -- a\n"
       "4 -- ELSEIFTYPE -- b\n5 -- ASSIGNMENTTYPE -- x := 2\n5 -- CLOSEELSEIFTYPE -- b\n"
       "6 -- ELSETYPE -- NULL\n8 -- CLOSEELSETYPE -- NULL\n"},
      {"  x = a +\n    b;\n  f(x,\n    1);\n  return\n  ;\n",
       "3 -- ASSIGNMENTTYPE -- x := a + b\n5 -- ASSIGNMENTTYPE -- f ( x , 1 )\n7 -- RETURNTYPE -- NULL\n"},
      {"  for (i = 0;\n       i < 2;\n       i++)\n    while (a\n)\n      ;\n",
       "3 -- FORTYPE -- i := 0\n3 -- WHILETYPE -- i < 2\n6 -- WHILETYPE -- a\n"
       "8 -- CLOSEWHILETYPE -- NULL\n8 -- CLOSEFORTYPE -- i := i + 1\n"},
      {"  do\n  {\n  } while (a\n  );\n", "3 -- DOTYPE -- NULL\n6 -- CLOSEDOTYPE -- a\n"},
      {"  do\n    x = 1;\n  while (a);\n", "3 -- DOTYPE -- NULL\n4 -- ASSIGNMENTTYPE -- x := 1\n5 -- CLOSEDOTYPE -- a\n"},
  };
  for (const auto& c : cases) {
    const parsed p = parse("void main()\n{\n" + c.body + "}\n");
    EXPECT_EQ(p.commands, "command list for: global\ncommand list for: main\n" + c.nodes) << c.body;
  }
}

// Control statements are accepted outside functions too. The assignment is allowed here because it
// is the body of an if; on its own at this level it is a fatal error. With no function in the
// source, the dump has no second header.
TEST(parser, GlobalStatementsGoToTheGlobalList) {
  const parsed p = parse("int a; if (a) x = 1; while (a) ;");
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.commands,
            "command list for: global\n1 -- IFTYPE -- a\n1 -- ASSIGNMENTTYPE -- x := 1\n"
            "1 -- CLOSEIFTYPE -- a\n1 -- WHILETYPE -- a\n1 -- CLOSEWHILETYPE -- NULL\n");
}

// A result of 1 means the source was accepted, which includes an empty one, and 0 means it was
// not. Sources that merely stop too early fail without a message on standard output, whereas an
// unknown token is reported with its number and text.
TEST(parser, ResultsWithoutAFatalExit) {
  const struct {
    std::string source;
    int result;
    std::string messages;
  } cases[] = {
      {"", 1, ""},
      {"int a", 0, ""},
      {"void main() { x = 1;", 0, ""},
      {"int f(int a);", 0, ""},
      {"void main() { { }", 0, "yyparse() -- #265 / { -- UNKNOWN TOKEN\n"},
      {"+", 0, "yyparse() -- #279 / + -- UNKNOWN TOKEN\n"},
  };
  for (const auto& c : cases) {
    const parsed p = parse(c.source);
    EXPECT_EQ(p.result, c.result) << c.source;
    EXPECT_EQ(p.messages, c.messages) << c.source;
  }
}

// Goes through the steps itself instead of calling parse(), whose closing reset would come before
// the tree could be examined.
TEST(parser, DeclarationsGoToTheCurrentScope) {
  testing::capture streams;
  resetstate();
  scanbegin("int a, b[3], c; int z[0]; int n[-2]; long big[99999999999];\n"
            "void f(int p, char q,) { word w; if (p) { bool inner; } }\nvoid g();");
  setupparsetree();
  ASSERT_EQ(yyparse(), 1);
  // Asserted rather than expected, because root[1] is dereferenced further down.
  ASSERT_EQ(nooffuncs, 2);
  const auto& globals = root[0]->symbols();
  // Six entries: a, b, c, n, big and g. The array z with size 0 leaves none, while the negative
  // size of n is kept as written.
  ASSERT_EQ(globals.size(), 6u);
  EXPECT_EQ(globals[1].name, "b");
  EXPECT_EQ(globals[1].arraysize, 3);
  EXPECT_EQ(globals[2].type, INTEGERCODE);
  EXPECT_EQ(globals[3].arraysize, -2);
  // The size 99999999999 does not fit in 32 bits and is held at the largest signed value.
  EXPECT_EQ(globals[4].arraysize, 2147483647);
  // The prototype of g is entered as a symbol of the global scope with its return type.
  EXPECT_EQ(globals[5].name, "g");
  EXPECT_EQ(globals[5].type, VOIDCODE);
  const treenode& f = *root[1];
  EXPECT_EQ(*f.name, "f");
  // The comma after q adds no third argument, and arguments are kept apart from the function's own
  // symbols.
  ASSERT_EQ(f.arguments().size(), 2u);
  EXPECT_EQ(f.arguments()[1].type, CHARCODE);
  // Both w and inner are listed: a variable declared in a nested block goes to the list of its
  // function.
  ASSERT_EQ(f.symbols().size(), 2u);
  EXPECT_EQ(f.symbols()[1].name, "inner");
  // Back to the global scope once the function body has ended.
  EXPECT_EQ(varscope, 0);
  resetstate();
}

// A fatal error leaves yyparse as an exception that carries the exit status and the wish for a
// symbol dump. The expected text is therefore the message followed directly by the dump's header;
// the first message ends without a line break, so the header continues its line.
TEST(parser, FatalExitsEndTheRunWithStatusOne) {
  const struct {
    std::string source;
    std::string message;
  } cases[] = {
      {"x = 1;", "1: assignments inside functions only!symbols:\n"},
      {"void main() { if (a) int x; }", "1: variable declaration pointless!\nsymbols:\n"},
      {"void f() { }\nvoid f() { }", "2: multiple declaration of function: f\nsymbols:\n"},
      {"void main() { return 1; }", "1: attempting to return a value from a void function!\nsymbols:\n"},
  };
  for (const auto& c : cases) {
    testing::capture streams;
    resetstate();
    scanbegin(c.source);
    setupparsetree();
    try {
      yyparse();
      // Reached only when yyparse returns normally. The failure is recorded and the loop goes on
      // with the remaining rows.
      ADD_FAILURE() << "no fatal exit for " << c.source;
    } catch (const fatalexit& exit) {
      EXPECT_EQ(exit.status, 1);
      EXPECT_TRUE(exit.dumpsymbols);
      printsymboltable();  // as the driver does
    }
    EXPECT_EQ(streams.out(), c.message) << c.source;
    // The exception cut the parse short, so its leftovers are cleared before another case or test
    // runs.
    resetstate();
  }
}

// The 100000 nested ifs must meet the parser's own limit before recursion can use up the stack.
// Here translate is called, which gives the fatal exit back as status 1 instead of letting the
// exception out.
TEST(parser, NestingBeyondTheLimitEndsTheRunInsteadOfTheStack) {
  std::string deep = "void main() { ";
  for (int i = 0; i < 100000; ++i) deep += "if (a) ";
  deep += "x = 1; }";
  testing::capture streams;
  scriptwriter script;
  EXPECT_EQ(translate(deep, script), 1);
  EXPECT_EQ(streams.out(), "1: statements nested too deeply\nsymbols:\n");
  // The token named is the if at which the limit was met.
  EXPECT_EQ(streams.err(), "\nerror: unexpected token:if\n");
}

}  // namespace
}  // namespace brelt
