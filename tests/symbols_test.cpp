// Declarations: renaming across scopes with its warnings, the fatal repeats,
// and the lookups the scanner relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <iterator>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "dumps/dumps.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

// One step of a declaration history, as the block parser would take it.
struct step {
  // The kind decides what play() does with the step: name is unused for endfunction, and type is
  // unused for both function and endfunction.
  enum what { global, function, local, parameter, endfunction } what;
  std::string name;
  int32_t type = INTEGERCODE;
};
step global(const std::string& name, int32_t type = INTEGERCODE) { return {step::global, name, type}; }
step function(const std::string& name) { return {step::function, name}; }
step local(const std::string& name, int32_t type = INTEGERCODE) { return {step::local, name, type}; }
step parameter(const std::string& name, int32_t type = INTEGERCODE) { return {step::parameter, name, type}; }
// Shares its name with the enumerator, so the kind has to be written step::endfunction while a
// bare endfunction in a history means this object.
const step endfunction = {step::endfunction, ""};

// Runs the steps; returns the fatal status, or 0 when every step went through.
int play(const std::vector<step>& steps) {
  // A fatal declaration arrives here as a fatalexit and abandons the remaining steps. The tables
  // keep what was stored before it, which is what stored() reports for the failing rows.
  try {
    for (const step& s : steps) {
      switch (s.what) {
        // Goes to root[0] whatever varscope says, so a history can declare a global while a
        // function is still open or after several have ended.
        case step::global: addtosymboltable(*root[0], 0, s.type, 0, s.name); break;
        case step::function:
          // The new node is the last in root, hence index nooffuncs - 1. The name is set before
          // any parameter step, because the ban on parameters is tied to the name main.
          addnewtreenode();
          root.back()->name = s.name;
          varscope = nooffuncs - 1;
          break;
        case step::local: addtosymboltable(*root[varscope], 0, s.type, 0, s.name); break;
        // The second argument, 1 here and 0 for variables, sends the entry to the scope's
        // arguments() instead of its symbols().
        case step::parameter: addtosymboltable(*root.back(), 1, s.type, 0, s.name); break;
        // Closing a function just points varscope back at the globals. Its node stays the last one
        // in root until another function is added, and the clash search leaves out that last node.
        case step::endfunction: varscope = 0; break;
      }
    }
  } catch (const fatalexit& exit) {
    // The dump goes to msgout, so it follows the error text in the expected output of the rows.
    if (exit.dumpsymbols) printsymboltable();  // as the driver does
    return exit.status;
  }
  return 0;
}

// "scope.name" for a variable, "scope(name)" for a parameter, slot order.
std::string stored() {
  std::string names;
  for (const auto& scope : root) {
    // The scope at root[0] carries no name of its own, which is why the fallback appears as
    // "global" in the expected strings.
    const std::string owner(scope->name.value_or("global"));
    for (const symbolentry& e : scope->arguments()) names += owner + "(" + std::string(e.name) + ") ";
    for (const symbolentry& e : scope->symbols()) names += owner + "." + std::string(e.name) + " ";
  }
  // Drops the trailing space. The check is needed because pop_back on an empty string is
  // undefined, and a history may store nothing.
  if (!names.empty()) names.pop_back();
  return names;
}

// The symbol tables, linecount and stackbuffer are globals shared by the tests of this process, so
// each test builds a new tree first and tears it down afterwards.
class symbols : public ::testing::Test {
 protected:
  void SetUp() override {
    killtree();
    setupparsetree();
    // This line number and the token text below turn up in the expected messages: "7: WARNING" and
    // "unexpected token:tok".
    linecount = 7;
    stackbuffer = "tok";
  }
  void TearDown() override {
    killtree();
    stackbuffer.reset();
  }
};

// One renaming step. A name renamed twice gives two of these: with i and i_ both taken,
// warning("i") is followed by warning("i_").
std::string warning(const std::string& name) {
  return "7: WARNING: variable " + name + " already exists (outside this scope).\n" +
         "attempting to rename to \"" + name + "_\"!\n";
}
// Follows the first warning of a declaration and is not repeated for its further renamings, so it
// is kept apart from warning().
const std::string fair =
    "FAIR WARNING: brelt can't track this perfectly.  it might be better to rename one instance.\n";
// Ends where the symbol table dump begins; the rows append the "symbols:" part themselves, since
// it depends on what had been stored.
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
    // The defaults describe a history that goes through, so just the fatal rows spell out a
    // status, and those that write to errout its text.
    int status = 0;
    std::string err{};   // everything on errout
  };
  // Two rules meet in these rows. A clash with an earlier scope ignores case and renames, so a
  // local X after a global x becomes X_. A repeat within one table compares exact bytes and is
  // fatal, so the globals x and X coexist while a second x ends the run. Renaming comes first: in
  // "renamed name repeats within its table", x turns into x_ and then hits the x_ already in f1.
  const std::vector<row> rows = {
      {"globals differing in case", {global("x"), global("X")}, "", "global.x global.X"},
      {"two globals x", {global("x"), global("x")},
       duplicate("x") + "symbols:\nglobal -- integer 0 x\n", "global.x", 1},
      {"global x then a local X", {global("x"), function("foo"), local("X")},
       warning("X") + fair, "global.x foo.X_"},
      {"three functions declaring i",
       {function("a"), local("i"), endfunction, function("b"), local("i"), endfunction, function("c"), local("i")},
       warning("i") + fair + warning("i") + fair + warning("i_"), "a.i b.i_ c.i__"},
      {"parameter and local of one name", {function("foo"), parameter("x"), local("x")}, "",
       "foo(x) foo.x"},
      {"two parameters x", {function("foo"), parameter("x"), parameter("x")},
       duplicate("x") + "symbols:\n", "foo(x)", 1},
      {"parameters of earlier functions clash too", {function("f1"), parameter("n"), endfunction, function("f2"), local("N")},
       warning("N") + fair, "f1(n) f2.N_"},
      {"renamed name repeats within its table",
       {global("x"), function("f1"), local("x_"), local("x")},
       warning("x") + fair + duplicate("x_") + "symbols:\nglobal -- integer 0 x\nf1 -- integer 0 x_\n",
       "global.x f1.x_", 1},
      {"main with a parameter", {function("main"), parameter("a")},
       voidmain + "symbols:\n", "", 1, "\nerror: unexpected token:tok\n"},
      {"main with a parameter clashing with a global", {global("a"), function("main"), parameter("a")},
       warning("a") + fair + voidmain + "symbols:\nglobal -- integer 0 a\n", "global.a", 1,
       "\nerror: unexpected token:tok\n"},
      {"Main may have parameters", {function("Main"), parameter("a")}, "", "Main(a)"},
      {"global after the one function that has it", {function("f1"), local("g"), endfunction, global("g")},
       "", "global.g f1.g"},
      {"global after two functions, the first having it",
       {function("f1"), local("g"), endfunction, function("f2"), endfunction, global("g")},
       warning("g") + fair, "global.g_ f1.g"},
      {"global repeated after a function", {global("g"), function("f1"), endfunction, global("g")},
       warning("g") + fair, "global.g global.g_"},
      {"renaming takes an eleven-byte name past eleven",
       {global("abcdefghijk"), function("f1"), local("ABCDEFGHIJK"), endfunction, function("f2"), local("abcdefghijk")},
       warning("ABCDEFGHIJK") + fair + warning("abcdefghijk") + fair + warning("abcdefghijk_"),
       "global.abcdefghijk f1.ABCDEFGHIJK_ f2.abcdefghijk__"},
      {"long name repeated in its table, another case in between",
       {function("f1"), local("a_rather_long_name"), local("A_RATHER_LONG_NAME"), local("a_rather_long_name")},
       duplicate("a_rather_long_name") +
           "symbols:\nf1 -- integer 0 a_rather_long_name\nf1 -- integer 0 A_RATHER_LONG_NAME\n",
       "f1.a_rather_long_name f1.A_RATHER_LONG_NAME", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    // The rows share one fixture, so each needs an empty tree; leftover names would cause
    // renamings that the row does not expect.
    killtree();
    setupparsetree();
    // Has to exist before play() runs, and out() and err() have to be read before it goes out of
    // scope at the end of the row.
    testing::capture streams;
    EXPECT_EQ(play(r.steps), r.status);
    EXPECT_EQ(streams.out(), r.out);
    EXPECT_EQ(streams.err(), r.err);
    EXPECT_EQ(stored(), r.names);
  }
}

// 300 bytes of a name: first, then letters; then so many underscores.
std::string longname(char first, char letter, std::size_t underscores) {
  // The first byte counts towards the 300, so longname('q', 'q', 1) has 301 bytes, and renaming it
  // gives longname('q', 'q', 2).
  std::string name(300, letter);
  name[0] = first;
  name.append(underscores, '_');
  return name;
}

TEST_F(symbols, Lookups) {
  struct row {
    const char* label;
    std::vector<step> steps;
    std::string name;
    // 1 when a scope before the last holds the name, else 0. A global declared before any function
    // is itself in the last scope and gives 0, although its type is found.
    int exists;    // variableexists
    // Looked up in every scope including the last, ignoring case, with -1 for no match. Scopes go
    // in root order and variables precede parameters, so a global wins even if declared after the
    // function's local.
    int32_t type;  // checksymboltable
  };
  const std::vector<row> rows = {
      {"nothing declared", {}, "x", 0, -1},
      {"global before any function", {global("Ready", BOOLEANCODE)}, "READY", 0, BOOLEANCODE},
      {"global before a function", {global("x", CHARCODE), function("f")}, "X", 1, CHARCODE},
      {"only in the last scope", {function("f"), local("k", WORDCODE)}, "k", 0, WORDCODE},
      {"in a scope before the last", {function("f"), local("k", WORDCODE), endfunction, function("g")},
       "K", 1, WORDCODE},
      {"boolean global, integer local",
       {global("flag", BOOLEANCODE), function("f"), local("Flag_", INTEGERCODE), local("other")},
       "flag", 1, BOOLEANCODE},
      {"variables before parameters",
       {function("f"), parameter("k", CHARCODE), local("K", BOOLEANCODE)}, "k", 0, BOOLEANCODE},
      {"a later global comes first",
       {function("f"), local("g", INTEGERCODE), endfunction, global("G", BOOLEANCODE)}, "g", 1, BOOLEANCODE},
      {"first of several functions wins",
       {function("f"), parameter("n", BYTECODE), endfunction, function("g"), local("m", LONGINTCODE)}, "N", 1,
       BYTECODE},
      {"a renamed entry is found under its new name", {global("x"), function("f"), local("x", WORDCODE)},
       "X_", 0, WORDCODE},
      {"never declared", {global("x"), function("f"), local("y")}, "z", 0, -1},
      {"a long renamed name", {global("long_global_name", BOOLEANCODE), function("f"), local("LONG_GLOBAL_NAME", WORDCODE)},
       "Long_Global_Name_", 0, WORDCODE},
      {"long names differing in the last byte",
       {global("abcdefghijkl", CHARCODE), global("abcdefghijkm", BYTECODE), function("f")}, "ABCDEFGHIJKM", 1,
       BYTECODE},
      {"an eleven-byte prefix of a long name", {global("abcdefghijklmnop"), function("f")}, "abcdefghijk", 0, -1},
      // The name pool keeps a name of 255 bytes or more with a longer length.
      {"a name of 300 bytes", {global(longname('q', 'q', 0), CHARCODE), function("f")}, longname('Q', 'Q', 0), 1,
       CHARCODE},
      {"a name of 301 bytes renamed",
       {global(longname('q', 'q', 1)), function("f"), local(longname('Q', 'Q', 1), WORDCODE)},
       longname('q', 'q', 2), 0, WORDCODE},
      {"names of 300 bytes differing in the first byte",
       {global(longname('a', 'q', 0), CHARCODE), global(longname('b', 'q', 0), BYTECODE), function("f")},
       longname('B', 'q', 0), 1, BYTECODE},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    killtree();
    setupparsetree();
    testing::capture streams;  // renaming warnings are not the point here
    // Stops here on a fatal step, since the lookups below would then run on a partly filled table.
    ASSERT_EQ(play(r.steps), 0);
    EXPECT_EQ(variableexists(r.name), r.exists);
    EXPECT_EQ(checksymboltable(r.name), r.type);
  }
}

TEST_F(symbols, ArraySizeAndTypeAreStoredAsGiven) {
  addtosymboltable(*root[0], 0, CHARCODE, 10, "buf");
  addtosymboltable(*root[0], 0, LONGINTCODE, -3, "neg");
  // An assertion rather than an expectation, because the lines below index both entries.
  ASSERT_EQ(root[0]->symbols().size(), 2u);
  EXPECT_EQ(root[0]->symbols()[0].type, CHARCODE);
  EXPECT_EQ(root[0]->symbols()[0].arraysize, 10);
  EXPECT_EQ(root[0]->symbols()[1].arraysize, -3);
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
  // Function f declares the numbers 3f to 3f+4, so neighbours share two: f0 has v0 to v4, and in
  // f1 the names v3 and v4 become v3_ and v4_. The capital globals add clashes across case, such
  // as V7 against the v7 of f1.
  for (int f = 0; f < 400; ++f) {
    addnewtreenode();
    root.back()->name = numbered('f', f);
    varscope = nooffuncs - 1;
    for (int v = 0; v < 5; ++v)
      addtosymboltable(*root[varscope], 0, (f + v) % 8, 0, numbered('v', f * 3 + v));
    varscope = 0;
    if (f % 50 == 0) addtosymboltable(*root[0], 0, BOOLEANCODE, 0, numbered('V', f * 3 + 7));
  }
  // The reference answer: first match in root order, variables before parameters, ignoring case.
  // The type is all that is compared, which is why the declarations vary it.
  const auto scan = [](const std::string& name) -> int32_t {
    const auto same = [&](std::string_view other) {
      return other.size() == name.size() &&
             std::equal(other.begin(), other.end(), name.begin(),
                        [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    };
    for (const auto& scope : root) {
      for (const symbolentry& e : scope->symbols())
        if (same(e.name)) return e.type;
      for (const symbolentry& e : scope->arguments())
        if (same(e.name)) return e.type;
    }
    return -1;
  };
  // The highest number declared is 3 * 399 + 4 = 1201, so the last rounds also check names that
  // are missing. The second spelling looks for renamed entries in the other case.
  for (int n = 0; n < 1300; ++n) {
    for (const std::string& name : {numbered('v', n), numbered('V', n) + "_"})
      ASSERT_EQ(checksymboltable(name), scan(name)) << name;
  }
}

// The renaming as a plain scan over every scope but the last, against the
// indexed one, on random histories of a few names written with trailing
// underscores and in both cases, so that renamed names meet names written so.
TEST_F(symbols, RenamingAgreesWithAScan) {
  const auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // The casts matter: tolower is undefined for a negative char value other than EOF.
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  const auto used = [&](const std::string& name) {
    // Leaves out the last scope. With the global scope alone the loop does not run, so nothing is
    // renamed before the first function.
    for (int32_t i = 0; i + 1 < nooffuncs; ++i) {
      for (const symbolentry& e : root[i]->symbols())
        if (same(e.name, name)) return true;
      for (const symbolentry& e : root[i]->arguments())
        if (same(e.name, name)) return true;
    }
    return false;
  };
  // Names of underscores alone have an empty stem.
  const char* const pool[] = {"n", "N", "n_", "N__", "n___", "m", "m_", "_", "__"};
  // A fixed seed makes each run replay the same histories. The draw uses the upper 16 bits because
  // the low bits of such a generator repeat after short periods; the unsigned multiplication wraps
  // by definition.
  uint32_t seed = 12345;
  const auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  // Every warning said, and then one said and the rest only counted.
  for (int history = 0; history < 80; ++history) {
    const bool bounded = history % 2 == 1;
    // 0 lets every warning through; 1 prints the first of the history and counts the others.
    maxwarnings = bounded ? 1 : 0;
    resetwarningcount();
    killtree();
    setupparsetree();
    testing::capture streams;
    std::string want;
    int64_t warned = 0;
    for (int stepno = 0; stepno < 60; ++stepno) {
      const uint32_t roll = next(10);
      if (roll == 0) {
        addnewtreenode();
        root.back()->name = numbered('f', stepno);
        varscope = nooffuncs - 1;
        continue;
      }
      // One roll in ten opens a function, one declares a global, and the other eight declare in
      // the current scope.
      treenode& scope = roll == 1 ? *root[0] : *root[varscope];
      std::string name = pool[next(std::size(pool))];
      const std::string declared = name;
      std::string warnings;
      int64_t steps = 0;
      // Predicts the chain of renamings: with n and n_ taken, n passes through n_ to n__ in two
      // steps. When bounded, text is expected for the first step of the whole history alone, hence
      // the test on warned + steps.
      for (bool first = true; used(name); first = false) {
        if (!bounded || warned + steps == 0) warnings += warning(name) + (first ? fair : "");
        ++steps;
        name += "_";
      }
      bool repeated = false;
      for (const symbolentry& e : scope.symbols()) repeated = repeated || e.name == name;
      // Skipped before the warnings and steps are added to the totals, since the translator is not
      // called for this declaration and prints nothing.
      if (repeated) continue;  // the fatal repeat has cases of its own
      want += warnings;
      warned += steps;
      // Passes the name as drawn, not the predicted one, so that the translator does the renaming
      // itself.
      addtosymboltable(scope, 0, INTEGERCODE, 0, declared);
      ASSERT_EQ(std::string(scope.symbols().back().name), name) << history << " " << stepno;
    }
    EXPECT_EQ(streams.out(), want) << history;
    if (bounded) {
      // One warning was printed, so five renamings leave four unprinted; without any renaming the
      // count is 0 rather than -1.
      EXPECT_EQ(warningsnotprinted(), warned > 0 ? warned - 1 : 0) << history;
    }
  }
  // TearDown does not touch this global, so the limit is put back here for the tests that follow.
  maxwarnings = defaultmaxwarnings;
}

}  // namespace
}  // namespace brelt
