// The three dumps, line for line.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/records.hpp"
#include "dumps/dumps.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

// Appends a scope and fills in the newest slot through root.back(), so the reference returned is
// to the function just added.
treenode& addfunction(const std::string& name, int32_t returntype = VOIDCODE) {
  addnewtreenode();
  root.back()->name = name;
  root.back()->returntype = returntype;
  return *root.back();
}

// addcommand takes no line of its own, so the global linecount is set first. A nullopt text stays
// absent and is dumped as NULL, while "" is stored as a text and dumped as nothing.
void command(treenode& scope, int32_t line, int32_t type, std::optional<std::string_view> text) {
  linecount = line;
  addcommand(scope, type, text ? storetext(*text) : std::nullopt);
}

// Globals, one function with a local, a parameter and commands, and a
// global declared after the function (still printed first).
void sample() {
  // Slot 0 is the global scope that setupparsetree made, so this must run after it.
  root[0]->editsymbols().push_back({INTEGERCODE, 0, "x"});
  root[0]->editsymbols().push_back({CHARCODE, 10, "buf"});
  treenode& foo = addfunction("foo", INTEGERCODE);
  foo.editsymbols().push_back({WORDCODE, 0, "w"});
  foo.editarguments().push_back({BOOLEANCODE, 0, "p"});
  foo.editarguments().push_back({STRINGCODE, 0, "s"});
  command(foo, 3, ASSIGNMENTTYPE, "x := 1");
  command(foo, 4, DOTYPE, std::nullopt);
  command(foo, 6, CLOSEDOTYPE, "x > 0");
  root[0]->editsymbols().push_back({LONGINTCODE, 0, "late"});
  addfunction("bar");
}

// Odd models the dumps must still print: a function without a name, an entry
// without a name, an empty (not absent) text, commands in the global scope.
void odd() {
  root[0]->editsymbols().push_back({BYTECODE, 0, ""});
  command(*root[0], 2, RETURNTYPE, "");
  treenode& unnamed = addfunction("");
  // Resetting turns the empty name into no name at all: the command list then prints (null), while
  // the symbol and argument lines print global.
  unnamed.name.reset();
  unnamed.editsymbols().push_back({VOIDCODE, -1, "v"});
  unnamed.editarguments().push_back({BYTECODE, 0, ""});
  command(unnamed, 5, CLOSEWHILETYPE, std::nullopt);
}

TEST(dumps, Formats) {
  struct row {
    const char* label;
    std::function<void()> build;
    std::string symbols, arguments, commands;
  };
  const std::vector<row> rows = {
      {"global scope only", [] {}, "symbols:\n", "arguments:\n", "command list for: global\n"},
      {"sample", sample,
       "symbols:\nglobal -- integer 0 x\nglobal -- char 10 buf\nglobal -- longint 0 late\n"
       "foo -- word 0 w\n",
       "arguments:\nfoo -- boolean 0 p\nfoo -- string 0 s\n",
       "command list for: global\ncommand list for: foo\n3 -- ASSIGNMENTTYPE -- x := 1\n"
       "4 -- DOTYPE -- NULL\n6 -- CLOSEDOTYPE -- x > 0\ncommand list for: bar\n"},
      {"odd", odd, "symbols:\nglobal -- byte 0 NULL!\nglobal -- void -1 v\n",
       "arguments:\nglobal -- byte 0 NULL!\n",
       "command list for: global\n2 -- RETURNTYPE -- \ncommand list for: (null)\n"
       "5 -- CLOSEWHILETYPE -- NULL\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.label);
    // Each row starts from a bare global scope, so nothing built by the row before shows up in its
    // output.
    killtree();
    setupparsetree();
    r.build();
    testing::capture streams;
    printsymboltable();
    EXPECT_EQ(streams.out(), r.symbols);
    printarglist();
    // The captured output accumulates, so each check expects the earlier dumps followed by the new
    // one.
    EXPECT_EQ(streams.out(), r.symbols + r.arguments);
    printcommandlist();
    EXPECT_EQ(streams.out(), r.symbols + r.arguments + r.commands);
    EXPECT_EQ(streams.err(), "");
  }
  killtree();
}

// The message table's dump column marks exactly the messages the dumps say.
TEST(dumps, TheDumpColumnMarksTheirLines) {
  killtree();
  setupparsetree();
  sample();
  messagelist said;
  {
    // The sink is in force only for this block, so the dumps' messages land in said and not on the
    // streams.
    const messagesinkscope use(said);
    printsymboltable();
    printarglist();
    printcommandlist();
  }
  killtree();
  std::set<std::string_view> dumped;
  for (const storedmessage& m : said.messages()) {
    dumped.insert(codeof(m.code));
    for (const storedmessage& note : m.notes) dumped.insert(codeof(note.code));
  }
  // The comparison works both ways: a marked message the sample never brings out fails, and so
  // does a dumped one left unmarked. A new dump message therefore needs a case in sample().
  for (const messageformat& row : messages)
    EXPECT_EQ(row.dump, dumped.contains(row.code)) << row.code;
}

// With no scopes left the two table headings still appear, but the command lists print nothing, as
// their heading is written once for each scope.
TEST(dumps, NothingToPrintAfterKilltree) {
  killtree();
  testing::capture streams;
  printsymboltable();
  printarglist();
  printcommandlist();
  EXPECT_EQ(streams.out(), "symbols:\narguments:\n");
}

}  // namespace
}  // namespace brelt
