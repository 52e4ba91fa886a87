// The script layout from hand-built models.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "emitter/emitter.hpp"
#include "model/tree.hpp"

namespace brelt {
namespace {

// A command to be. Leaving the text out, as in {RETURNTYPE}, means no text, which the emitter
// treats differently from an empty one: an assignment without text writes no line, one with ""
// writes a line holding just the indent.
struct cmd {
  int32_t type;
  std::optional<std::string> text = std::nullopt;
};
// A declaration to be; its name goes into the model's pool when build runs.
struct decl {
  int32_t type;
  int32_t arraysize;
  std::string name;
  symbolentry entry() const { return symbolentry{type, arraysize, name}; }
};
// The defaults let a row name only what matters to it: {"main"} is a procedure without parameters,
// locals or commands.
struct fn {
  std::string name;
  int32_t returntype = VOIDCODE;
  std::vector<decl> params = {};
  std::vector<decl> locals = {};
  std::vector<cmd> body = {};
};

// Replaces the whole model, so a test can call it repeatedly. Functions get slots in the order
// given, which is what the rows with main in first place rely on.
void build(const std::vector<decl>& globals, const std::vector<fn>& functions) {
  killtree();
  setupparsetree();
  for (const decl& d : globals) root[0]->editsymbols().push_back(d.entry());
  for (const fn& f : functions) {
    addnewtreenode();
    treenode& scope = *root.back();
    scope.name = f.name;
    scope.returntype = f.returntype;
    for (const decl& d : f.params) scope.editarguments().push_back(d.entry());
    for (const decl& d : f.locals) scope.editsymbols().push_back(d.entry());
    // The text must be copied into the pool, because callers pass temporary lists that are gone by
    // the time emit reads the model.
    for (const cmd& c : f.body) addcommand(scope, c.type, c.text ? storetext(*c.text) : std::nullopt);
  }
}

// Runs both output steps, globals first as in a script, into a local writer. yyout is cleared
// before the writer goes out of scope so that it never points at a dead object, and the buffered
// text is copied out for the same reason.
std::string emit() {
  scriptwriter out;
  yyout = &out;
  outputglobals();
  outputfunctions();
  yyout = nullptr;
  return std::string(out.buffered());
}

// Size 0 declares a plain variable. Other sizes add an array suffix: 4 gives array(1..4), and -3
// is written just as it stands, as array(1..-3).
decl var(const std::string& name, int32_t type = INTEGERCODE, int32_t size = 0) {
  return decl{type, size, name};
}

TEST(emitter, Layouts) {
  struct row {
    const char* label;
    std::vector<decl> globals;
    std::vector<fn> functions;
    std::string script;
  };
  // The rows pin down where main goes: its locals are written as var lines after the globals, its
  // block comes last without a header, and the other functions keep their order. With main(m), p
  // and q, the script reads m, p, q, then main's begin and end. The name is compared exactly, so
  // Main is an ordinary procedure.
  const std::vector<row> rows = {
      {"main only", {}, {{"main", VOIDCODE, {}, {}, {{ASSIGNMENTTYPE, "x := 1"}}}},
       "begin\n  x := 1\nend\n"},
      {"main first: its locals after the globals, the others in order, main last",
       {var("g", BOOLEANCODE)},
       {{"main", VOIDCODE, {}, {var("m")}, {{ASSIGNMENTTYPE, "a"}}},
        {"p", VOIDCODE, {}, {var("pl", CHARCODE)}, {{ASSIGNMENTTYPE, "b"}}},
        {"q", WORDCODE, {}, {}, {}}},
       "var g boolean\nvar m integer\nprocedure p\nvar pl char\nbegin\n  b\npend\n\n"
       "function q : word\nbegin\npend\n\nbegin\n  a\nend\n"},
      {"headers",
       {},
       {{"one", VOIDCODE, {var("k", BYTECODE)}},
        {"two", VOIDCODE, {var("a"), var("b", STRINGCODE)}},
        {"f", LONGINTCODE, {var("a"), var("b", CHARCODE), var("c", WORDCODE)}},
        {"main"}},
       "procedure one (k byte)\nbegin\npend\n\nprocedure two (a integer, b string)\nbegin\npend\n\n"
       "function f (a integer, b char, c word) : longint\nbegin\npend\n\nbegin\nend\n"},
      {"variable lines", {var("s"), var("t", LONGINTCODE, 4), var("n", CHARCODE, -3)},
       {{"main", VOIDCODE, {}, {var("buf", CHARCODE, 10)}}},
       "var s integer\nvar t longint array(1..4)\nvar n char array(1..-3)\nvar buf char array(1..10)\n"
       "begin\nend\n"},
      {"no main: no main locals, no main block", {var("g")}, {{"f", VOIDCODE, {}, {var("l")}}},
       "var g integer\nprocedure f\nvar l integer\nbegin\npend\n\n"},
      {"Main is not main", {}, {{"Main", VOIDCODE, {}, {var("l")}, {{RETURNTYPE}}}},
       "procedure Main\nvar l integer\nbegin\n  exit\npend\n\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    build(r.globals, r.functions);
    EXPECT_EQ(emit(), r.script);
  }
  killtree();
}

// Command lists of one procedure p: the body lines between begin and pend.
TEST(emitter, CommandLines) {
  struct row {
    const char* label;
    std::vector<cmd> body;
    std::string lines;
  };
  // An if closer writes endif only when no else or elseif follows it, so IFTYPE, CLOSEIFTYPE,
  // ELSEIFTYPE, CLOSEELSEIFTYPE ends in a single endif. A for loop is spread over three nodes:
  // FORTYPE writes the start value, WHILETYPE opens the loop, and CLOSEFORTYPE writes the step
  // inside the body before wend. In the unbalanced row the first closer takes the indent from one
  // level to zero, where further closers leave it, and the types 99 and -1 write nothing.
  const std::vector<row> rows = {
      {"if without else", {{IFTYPE, "a"}, {ASSIGNMENTTYPE, "x"}, {CLOSEIFTYPE}, {ASSIGNMENTTYPE, "y"}},
       "  if a\n    x\n  endif\n  y\n"},
      {"if / elseif / elseif / else: one endif",
       {{IFTYPE, "a"}, {ASSIGNMENTTYPE, "1"}, {CLOSEIFTYPE}, {ELSEIFTYPE, "b"},
        {ASSIGNMENTTYPE, "2"}, {CLOSEELSEIFTYPE}, {ELSEIFTYPE, "c"}, {CLOSEELSEIFTYPE},
        {ELSETYPE}, {ASSIGNMENTTYPE, "4"}, {CLOSEELSETYPE}},
       "  if a\n    1\n  elseif b\n    2\n  elseif c\n  else\n    4\n  endif\n"},
      {"if / elseif without else", {{IFTYPE, "a"}, {CLOSEIFTYPE}, {ELSEIFTYPE, "b"}, {CLOSEELSEIFTYPE}},
       "  if a\n  elseif b\n  endif\n"},
      {"if-else nested in the first branch of an outer if-else",
       {{IFTYPE, "a"}, {IFTYPE, "b"}, {ASSIGNMENTTYPE, "1"}, {CLOSEIFTYPE}, {ELSETYPE},
        {ASSIGNMENTTYPE, "2"}, {CLOSEELSETYPE}, {CLOSEIFTYPE}, {ELSETYPE}, {ASSIGNMENTTYPE, "3"},
        {CLOSEELSETYPE}},
       "  if a\n    if b\n      1\n    else\n      2\n    endif\n  else\n    3\n  endif\n"},
      {"missing conditions are true",
       {{IFTYPE}, {CLOSEIFTYPE}, {ELSEIFTYPE}, {CLOSEELSEIFTYPE}, {WHILETYPE}, {CLOSEWHILETYPE}},
       "  if true\n  elseif true\n  endif\n  while true\n  wend\n"},
      {"for with init and step", {{FORTYPE, "i := 0"}, {WHILETYPE, "i < 4"}, {ASSIGNMENTTYPE, "s"},
                                  {CLOSEFORTYPE, "i := i + 1"}},
       "  i := 0\n  while i < 4\n    s\n    i := i + 1\n  wend\n"},
      {"for (;;) with nothing", {{FORTYPE}, {WHILETYPE}, {CLOSEFORTYPE}},
       "  while true\n  wend\n"},
      {"do-while keeps its meaning",
       {{DOTYPE}, {ASSIGNMENTTYPE, "x := x - 1"}, {CLOSEDOTYPE, "x > 0"}, {DOTYPE}, {CLOSEDOTYPE}},
       "  repeat\n    x := x - 1\n  until not ( x > 0 )\n  repeat\n  until false\n"},
      {"returns in a procedure", {{RETURNTYPE}, {RETURNTYPE, "v"}}, "  exit\n  p := v\n  exit\n"},
      {"texts of closers are never written",
       {{IFTYPE, "a"}, {CLOSEIFTYPE, "junk"}, {ELSETYPE, "junk"}, {CLOSEELSETYPE, "junk"},
        {DOTYPE, "junk"}, {CLOSEDOTYPE, "c"}, {WHILETYPE, "w"}, {CLOSEWHILETYPE, "junk"}},
       "  if a\n  else\n  endif\n  repeat\n  until not ( c )\n  while w\n  wend\n"},
      {"absent statements write nothing, empty ones an empty line",
       {{ASSIGNMENTTYPE}, {FORTYPE}, {ASSIGNMENTTYPE, ""}, {RETURNTYPE, ""}},
       "  \n  p := \n  exit\n"},
      {"texts are copied unaltered", {{ASSIGNMENTTYPE, "  A:=b  ;\t"}}, "    A:=b  ;\t\n"},
      {"unbalanced closers and strange types",
       {{CLOSEWHILETYPE}, {CLOSEIFTYPE}, {CLOSEELSETYPE}, {99, "x"}, {-1}, {ASSIGNMENTTYPE, "y"},
        {IFTYPE, "z"}, {CLOSEIFTYPE}},
       "wend\nendif\nendif\ny\nif z\nendif\n"},
      {"closer as the last node looks no further", {{IFTYPE, "a"}, {CLOSEELSEIFTYPE}},
       "  if a\n  endif\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    // The single procedure is named p, which is why a return with the text v is expected as p := v
    // followed by exit.
    build({}, {{"p", VOIDCODE, {}, {}, r.body}});
    EXPECT_EQ(emit(), "procedure p\nbegin\n" + r.lines + "pend\n\n");
  }
  killtree();
}

TEST(emitter, ReturnsDependOnTheFunction) {
  struct row {
    const char* label;
    fn function;
    std::string script;
  };
  // The same RETURNTYPE node becomes halt in main and exit elsewhere. A value is first assigned to
  // the function's own name, since exit carries none.
  const std::vector<row> rows = {
      {"main halts", {"main", VOIDCODE, {}, {}, {{RETURNTYPE}}}, "begin\n  halt\nend\n"},
      {"function assigns its name", {"f", INTEGERCODE, {}, {}, {{RETURNTYPE, "x"}}},
       "function f : integer\nbegin\n  f := x\n  exit\npend\n\n"},
      {"bare return in a function", {"f", INTEGERCODE, {}, {}, {{RETURNTYPE}}},
       "function f : integer\nbegin\n  exit\npend\n\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    build({}, {r.function});
    EXPECT_EQ(emit(), r.script);
  }
  killtree();
}

TEST(emitter, CommandsOfTheGlobalScopeAreNotWritten) {
  build({var("g")}, {{"main"}});
  // Added after build, which sets up a new tree and would drop it. The script must still show an
  // empty main block and no trace of this text.
  addcommand(*root[0], ASSIGNMENTTYPE, storetext("stray"));
  EXPECT_EQ(emit(), "var g integer\nbegin\nend\n");
  killtree();
}

TEST(emitter, IndentWritesTwoSpacesPerLevel) {
  // Each pair is a level and the spaces expected for it. Negative levels count as zero, and larger
  // ones such as 33 still give exactly twice as many, 66.
  const std::vector<std::pair<int32_t, std::size_t>> rows = {
      {-5, 0}, {0, 0}, {1, 2}, {3, 6}, {32, 64}, {33, 66}, {100, 200}};
  for (const auto& [count, spaces] : rows) {
    scriptwriter out;
    yyout = &out;
    indent(count);
    // Cleared in each round, because the writer it points at ends with the loop body.
    yyout = nullptr;
    EXPECT_EQ(out.buffered(), std::string(spaces, ' ')) << count;
  }
}

// demo.c as the parser records it, node by node.
TEST(emitter, Demo) {
  // The C for loop arrives as FORTYPE, WHILETYPE and CLOSEFORTYPE, so its step n := n + 1 is
  // expected as the last line inside the while. main's local n is expected among the global var
  // lines, ahead of add and show.
  build({var("total"), var("table", LONGINTCODE, 4)},
        {{"add", INTEGERCODE, {var("a"), var("b")}, {}, {{RETURNTYPE, "a + b"}}},
         {"show", VOIDCODE, {var("k", BYTECODE)}, {},
          {{IFTYPE, "k = 1"}, {ASSIGNMENTTYPE, "total := 10"}, {CLOSEIFTYPE},
           {ELSEIFTYPE, "k = 2"}, {ASSIGNMENTTYPE, "total := 20"}, {CLOSEELSEIFTYPE},
           {ELSETYPE}, {ASSIGNMENTTYPE, "total := 30"}, {CLOSEELSETYPE}}},
         {"main", VOIDCODE, {}, {var("n")},
          {{FORTYPE, "n := 0"}, {WHILETYPE, "n < 4"},
           {ASSIGNMENTTYPE, "table ( n ) := add ( n , 1 )"}, {CLOSEFORTYPE, "n := n + 1"},
           {WHILETYPE, "total < 5"}, {ASSIGNMENTTYPE, "total := total + 1"}, {CLOSEWHILETYPE},
           {DOTYPE}, {ASSIGNMENTTYPE, "total := total - 1"}, {CLOSEDOTYPE, "total > 0"},
           {ASSIGNMENTTYPE, "show ( n )"}, {RETURNTYPE}}}});
  EXPECT_EQ(emit(),
            "var total integer\n"
            "var table longint array(1..4)\n"
            "var n integer\n"
            "function add (a integer, b integer) : integer\n"
            "begin\n"
            "  add := a + b\n"
            "  exit\n"
            "pend\n"
            "\n"
            "procedure show (k byte)\n"
            "begin\n"
            "  if k = 1\n"
            "    total := 10\n"
            "  elseif k = 2\n"
            "    total := 20\n"
            "  else\n"
            "    total := 30\n"
            "  endif\n"
            "pend\n"
            "\n"
            "begin\n"
            "  n := 0\n"
            "  while n < 4\n"
            "    table ( n ) := add ( n , 1 )\n"
            "    n := n + 1\n"
            "  wend\n"
            "  while total < 5\n"
            "    total := total + 1\n"
            "  wend\n"
            "  repeat\n"
            "    total := total - 1\n"
            "  until not ( total > 0 )\n"
            "  show ( n )\n"
            "  halt\n"
            "end\n");
  // Leaves no tree behind for the tests that follow.
  killtree();
}

// Covers both ways of having nothing to write: first a filled model with yyout null, where the
// calls must simply return, then a writer with a model that killtree has emptied.
TEST(emitter, NothingWrittenWithoutAStream) {
  build({var("g")}, {{"main", VOIDCODE, {}, {}, {{ASSIGNMENTTYPE, "x"}}}});
  yyout = nullptr;
  outputglobals();
  outputfunctions();
  killtree();
  scriptwriter out;
  yyout = &out;
  outputglobals();  // an empty model writes nothing either
  outputfunctions();
  yyout = nullptr;
  EXPECT_EQ(out.buffered(), "");
}

}  // namespace
}  // namespace brelt
