// Declarations: renaming across scopes with its warnings, the fatal repeats,
// and the lookups the scanner relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "diagnostics/dumps.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

// One step of a declaration history, as the block parser would take it.
struct step {
  char op;  // g: global, f: new function, v: local, p: parameter, e: end of function
  std::string name;
  int32_t type = INTEGERCODE;
};

// Runs the steps; returns the fatal status, or 0 when every step went through.
int play(const std::vector<step>& steps) {
  try {
    for (const step& s : steps) {
      switch (s.op) {
        case 'g': addtosymboltable(*root[0], 0, s.type, 0, s.name); break;
        case 'f':
          addnewtreenode();
          root.back()->name = s.name;
          varscope = nooffuncs - 1;
          break;
        case 'v': addtosymboltable(*root[varscope], 0, s.type, 0, s.name); break;
        case 'p': addtosymboltable(*root.back(), 1, s.type, 0, s.name); break;
        case 'e': varscope = 0; break;
      }
    }
  } catch (const fatalexit& exit) {
    if (exit.dumpsymbols) printsymboltable();  // as the driver does
    return exit.status;
  }
  return 0;
}

// "scope.name" for a variable, "scope(name)" for a parameter, slot order.
std::string stored() {
  std::string names;
  for (const auto& scope : root) {
    const std::string owner = scope->name.value_or("global");
    for (const symbolentry& e : scope->arguments) names += owner + "(" + e.name + ") ";
    for (const symbolentry& e : scope->symbols) names += owner + "." + e.name + " ";
  }
  if (!names.empty()) names.pop_back();
  return names;
}

class symbols : public ::testing::Test {
 protected:
  void SetUp() override {
    killtree();
    setupparsetree();
    linecount = 7;
    stackbuffer = "tok";
  }
  void TearDown() override {
    killtree();
    stackbuffer.reset();
  }
};

std::string warning(const std::string& name) {
  return "7: WARNING: variable " + name + " already exists (outside this scope).\n" +
         "attempting to rename to \"" + name + "_\"!\n";
}
const std::string fair =
    "FAIR WARNING: brelt can't track this perfectly.  it might be better to rename one instance.\n";
std::string duplicate(const std::string& name) {
  return "\nerror: multiple declarations of variable: " + name +
         " inside same scope\nprinting symboltable:\n";
}
const std::string voidmain = "7: void main must not have any arguments (prototype: void main();)\n";

TEST_F(symbols, DeclarationHistories) {
  struct row {
    const char* label;
    std::vector<step> steps;
    std::string out;     // everything on msgout
    std::string names;   // what the tables hold afterwards
    int status = 0;
    std::string err{};   // everything on errout
  };
  const std::vector<row> rows = {
      {"globals differing in case", {{'g', "x"}, {'g', "X"}}, "", "global.x global.X"},
      {"two globals x", {{'g', "x"}, {'g', "x"}},
       duplicate("x") + "symbols:\nglobal -- integer 0 x\n", "global.x", 1},
      {"global x then a local X", {{'g', "x"}, {'f', "foo"}, {'v', "X"}},
       warning("X") + fair, "global.x foo.X_"},
      {"three functions declaring i",
       {{'f', "a"}, {'v', "i"}, {'e', ""}, {'f', "b"}, {'v', "i"}, {'e', ""}, {'f', "c"}, {'v', "i"}},
       warning("i") + fair + warning("i") + fair + warning("i_"), "a.i b.i_ c.i__"},
      {"parameter and local of one name", {{'f', "foo"}, {'p', "x"}, {'v', "x"}}, "",
       "foo(x) foo.x"},
      {"two parameters x", {{'f', "foo"}, {'p', "x"}, {'p', "x"}},
       duplicate("x") + "symbols:\n", "foo(x)", 1},
      {"parameters of earlier functions clash too", {{'f', "f1"}, {'p', "n"}, {'e', ""}, {'f', "f2"}, {'v', "N"}},
       warning("N") + fair, "f1(n) f2.N_"},
      {"renamed name repeats within its table",
       {{'g', "x"}, {'f', "f1"}, {'v', "x_"}, {'v', "x"}},
       warning("x") + fair + duplicate("x_") + "symbols:\nglobal -- integer 0 x\nf1 -- integer 0 x_\n",
       "global.x f1.x_", 1},
      {"main with a parameter", {{'f', "main"}, {'p', "a"}},
       voidmain + "symbols:\n", "", 1, "\nerror: unexpected token:tok\n"},
      {"main with a parameter clashing with a global", {{'g', "a"}, {'f', "main"}, {'p', "a"}},
       warning("a") + fair + voidmain + "symbols:\nglobal -- integer 0 a\n", "global.a", 1,
       "\nerror: unexpected token:tok\n"},
      {"Main may have parameters", {{'f', "Main"}, {'p', "a"}}, "", "Main(a)"},
      {"global after the one function that has it", {{'f', "f1"}, {'v', "g"}, {'e', ""}, {'g', "g"}},
       "", "global.g f1.g"},
      {"global after two functions, the first having it",
       {{'f', "f1"}, {'v', "g"}, {'e', ""}, {'f', "f2"}, {'e', ""}, {'g', "g"}},
       warning("g") + fair, "global.g_ f1.g"},
      {"global repeated after a function", {{'g', "g"}, {'f', "f1"}, {'e', ""}, {'g', "g"}},
       warning("g") + fair, "global.g global.g_"},
      {"renaming takes an eleven-byte name past eleven",
       {{'g', "abcdefghijk"}, {'f', "f1"}, {'v', "ABCDEFGHIJK"}, {'e', ""}, {'f', "f2"}, {'v', "abcdefghijk"}},
       warning("ABCDEFGHIJK") + fair + warning("abcdefghijk") + fair + warning("abcdefghijk_"),
       "global.abcdefghijk f1.ABCDEFGHIJK_ f2.abcdefghijk__"},
      {"long name repeated in its table, another case in between",
       {{'f', "f1"}, {'v', "a_rather_long_name"}, {'v', "A_RATHER_LONG_NAME"}, {'v', "a_rather_long_name"}},
       duplicate("a_rather_long_name") +
           "symbols:\nf1 -- integer 0 a_rather_long_name\nf1 -- integer 0 A_RATHER_LONG_NAME\n",
       "f1.a_rather_long_name f1.A_RATHER_LONG_NAME", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    killtree();
    setupparsetree();
    testing::capture streams;
    EXPECT_EQ(play(r.steps), r.status);
    EXPECT_EQ(streams.out(), r.out);
    EXPECT_EQ(streams.err(), r.err);
    EXPECT_EQ(stored(), r.names);
  }
}

TEST_F(symbols, Lookups) {
  struct row {
    const char* label;
    std::vector<step> steps;
    std::string name;
    int exists;    // variableexists
    int32_t type;  // checksymboltable
  };
  const std::vector<row> rows = {
      {"nothing declared", {}, "x", 0, -1},
      {"global before any function", {{'g', "Ready", BOOLEANCODE}}, "READY", 0, BOOLEANCODE},
      {"global before a function", {{'g', "x", CHARCODE}, {'f', "f"}}, "X", 1, CHARCODE},
      {"only in the last scope", {{'f', "f"}, {'v', "k", WORDCODE}}, "k", 0, WORDCODE},
      {"in a scope before the last", {{'f', "f"}, {'v', "k", WORDCODE}, {'e', ""}, {'f', "g"}},
       "K", 1, WORDCODE},
      {"boolean global, integer local",
       {{'g', "flag", BOOLEANCODE}, {'f', "f"}, {'v', "Flag_", INTEGERCODE}, {'v', "other"}},
       "flag", 1, BOOLEANCODE},
      {"variables before parameters",
       {{'f', "f"}, {'p', "k", CHARCODE}, {'v', "K", BOOLEANCODE}}, "k", 0, BOOLEANCODE},
      {"a later global comes first",
       {{'f', "f"}, {'v', "g", INTEGERCODE}, {'e', ""}, {'g', "G", BOOLEANCODE}}, "g", 1, BOOLEANCODE},
      {"first of several functions wins",
       {{'f', "f"}, {'p', "n", BYTECODE}, {'e', ""}, {'f', "g"}, {'v', "m", LONGINTCODE}}, "N", 1,
       BYTECODE},
      {"a renamed entry is found under its new name", {{'g', "x"}, {'f', "f"}, {'v', "x", WORDCODE}},
       "X_", 0, WORDCODE},
      {"never declared", {{'g', "x"}, {'f', "f"}, {'v', "y"}}, "z", 0, -1},
      {"a long renamed name", {{'g', "long_global_name", BOOLEANCODE}, {'f', "f"}, {'v', "LONG_GLOBAL_NAME", WORDCODE}},
       "Long_Global_Name_", 0, WORDCODE},
      {"long names differing in the last byte",
       {{'g', "abcdefghijkl", CHARCODE}, {'g', "abcdefghijkm", BYTECODE}, {'f', "f"}}, "ABCDEFGHIJKM", 1,
       BYTECODE},
      {"an eleven-byte prefix of a long name", {{'g', "abcdefghijklmnop"}, {'f', "f"}}, "abcdefghijk", 0, -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    killtree();
    setupparsetree();
    testing::capture streams;  // renaming warnings are not the point here
    ASSERT_EQ(play(r.steps), 0);
    EXPECT_EQ(variableexists(r.name), r.exists);
    EXPECT_EQ(checksymboltable(r.name), r.type);
  }
}

TEST_F(symbols, ArraySizeAndTypeAreStoredAsGiven) {
  addtosymboltable(*root[0], 0, CHARCODE, 10, "buf");
  addtosymboltable(*root[0], 0, LONGINTCODE, -3, "neg");
  ASSERT_EQ(root[0]->symbols.size(), 2u);
  EXPECT_EQ(root[0]->symbols[0].type, CHARCODE);
  EXPECT_EQ(root[0]->symbols[0].arraysize, 10);
  EXPECT_EQ(root[0]->symbols[1].arraysize, -3);
}

TEST_F(symbols, RenameAppendsOneUnderscore) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"x", "x_"}, {"i_", "i__"}, {"", "_"}, {"Total", "Total_"}};
  for (const auto& [name, renamed] : rows) EXPECT_EQ(renamevariable(name), renamed);
}

// prefix and a number (built this way: "x" + std::to_string trips a false
// -Wrestrict warning of GCC 12).
std::string numbered(char prefix, int number) {
  std::string name(1, prefix);
  name += std::to_string(number);
  return name;
}

// Many scopes and declarations: the index has to agree with a plain scan.
TEST_F(symbols, IndexAgreesWithAScanOverManyScopes) {
  testing::capture streams;
  for (int f = 0; f < 400; ++f) {
    addnewtreenode();
    root.back()->name = numbered('f', f);
    varscope = nooffuncs - 1;
    for (int v = 0; v < 5; ++v)
      addtosymboltable(*root[varscope], 0, (f + v) % 8, 0, numbered('v', f * 3 + v));
    varscope = 0;
    if (f % 50 == 0) addtosymboltable(*root[0], 0, BOOLEANCODE, 0, numbered('V', f * 3 + 7));
  }
  const auto scan = [](const std::string& name) -> int32_t {
    const auto same = [&](const std::string& other) {
      return other.size() == name.size() &&
             std::equal(other.begin(), other.end(), name.begin(),
                        [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    for (const auto& scope : root) {
      for (const symbolentry& e : scope->symbols)
        if (same(e.name)) return e.type;
      for (const symbolentry& e : scope->arguments)
        if (same(e.name)) return e.type;
    }
    return -1;
  };
  for (int n = 0; n < 1300; ++n) {
    for (const std::string& name : {numbered('v', n), numbered('V', n) + "_"})
      ASSERT_EQ(checksymboltable(name), scan(name)) << name;
  }
}

}  // namespace
}  // namespace brelt
