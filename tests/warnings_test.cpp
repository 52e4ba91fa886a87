// The warning settings (-Wall, -W<code>, -Wno-<code>, -w, -Werror) and the
// columns of the records, in-process: what the command line's options do to
// a translation's records, and where the records point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/records.hpp"
#include "base/warnings.hpp"
#include "translation/inmemory.hpp"

namespace brelt {
namespace {

// The settings for as long as it lives, then the default ones again.
class settings {
 public:
  explicit settings(const warningsettings& chosen) { warnings = chosen; }
  ~settings() { warnings = warningsettings{}; }
  settings(const settings&) = delete;
  settings& operator=(const settings&) = delete;
};

std::vector<std::string> codes(const translation& done) {
  std::vector<std::string> found;
  for (const storedmessage& m : done.messages) {
    found.emplace_back(codeof(m.code));
    for (const storedmessage& note : m.notes) found.emplace_back(codeof(note.code)).insert(0, 1, '+');
  }
  return found;
}

const char* const renamingsource = "int i;\nvoid f()\n{\n  int i;\n  i += 1;\n}\nvoid main()\n{\n}\n";

TEST(warningsettings, AreTheTranslatorsOwnWarningsAloneUntilChosen) {
  EXPECT_EQ(codes(inmemory(renamingsource)), (std::vector<std::string>{"renaming", "+fairwarning"}));
}

TEST(warningsettings, AllAddsTheChecksAndLaterOptionsWin) {
  struct row {
    const char* name;
    std::vector<std::pair<std::string, bool>> set;  // after -Wall, in order
    std::vector<std::string> want;
  };
  const row rows[] = {
      {"-Wall", {}, {"renaming", "+fairwarning", "renameduse", "compoundassignment"}},
      {"-Wall -Wno-renaming", {{"renaming", false}}, {"renameduse", "compoundassignment"}},
      {"-Wall -Wno-compoundassignment -Wcompoundassignment",
       {{"compoundassignment", false}, {"compoundassignment", true}},
       {"renaming", "+fairwarning", "renameduse", "compoundassignment"}},
  };
  for (const row& r : rows) {
    warningsettings chosen;
    chosen.all();
    for (const auto& [code, on] : r.set) ASSERT_TRUE(chosen.set(code, on)) << code;
    const settings use(chosen);
    EXPECT_EQ(codes(inmemory(renamingsource)), r.want) << r.name;
  }
}

TEST(warningsettings, OneCheckAloneAndNoWarningsAtAll) {
  warningsettings one;
  ASSERT_TRUE(one.set("compoundassignment", true));
  {
    const settings use(one);
    EXPECT_EQ(codes(inmemory(renamingsource)), (std::vector<std::string>{"renaming", "+fairwarning", "compoundassignment"}));
  }
  warningsettings none;
  none.all();
  none.none();
  const settings use(none);
  const translation done = inmemory(renamingsource);
  EXPECT_EQ(done.status, 0);
  EXPECT_TRUE(done.messages.empty());
}

TEST(warningsettings, RefusesCodesThatAreNoWarning) {
  warningsettings chosen;
  for (const char* code : {"parseerror", "symbolsheader", "nosuchcode", ""}) EXPECT_FALSE(chosen.set(code, true)) << code;
  for (const char* code : {"renaming", "straycharacter", "indexzero", "pointerparameter"})
    EXPECT_TRUE(chosen.set(code, false)) << code;
}

TEST(warningsettings, ErrorsFailTheRunAndSayWhy) {
  warningsettings chosen;
  chosen.aserrors();
  const settings use(chosen);
  const translation done = inmemory(renamingsource);
  EXPECT_EQ(done.status, 1);
  EXPECT_TRUE(done.script.empty());
  ASSERT_EQ(codes(done), (std::vector<std::string>{"renaming", "+fairwarning", "warningsareerrors"}));
  EXPECT_EQ(done.messages[0].level, severity::error);
  EXPECT_EQ(oneline(done.messages[0].record()),
            "variable i already exists (outside this scope). attempting to rename to \"i_\"!");
  // A run without a warning is not touched.
  EXPECT_EQ(inmemory("void main()\n{\n}\n").status, 0);
}

TEST(records, CarryTheColumnsOfWhatTheyPointTo) {
  struct row {
    const char* source;
    std::string code;
    int32_t line, column, endcolumn;
  };
  const row rows[] = {
      // A stray character: its own place, not the token before it.
      {"void main()\n{\n  x = 1 @;\n}\n", "straycharacter", 3, 9, 10},
      // A parse error: the token the scanner read last.
      {"void main()\n{\n  if (x) int y;\n}\n", "declarationpointless", 3, 10, 13},
      // Bytes, not characters: two bytes of UTF-8 before the token.
      {"void main()\n{\n  s = \"\xc3\xa9\"; @\n}\n", "straycharacter", 3, 13, 14},
      // A token that holds a line break has no column.
      {"void main()\n{\n  x\n++ @;\n}\n", "straycharacter", 4, 4, 5},
  };
  for (const row& r : rows) {
    const translation done = inmemory(r.source);
    ASSERT_FALSE(done.messages.empty()) << r.source;
    const storedmessage& m = done.messages[0];
    EXPECT_EQ(std::string(codeof(m.code)), r.code) << r.source;
    EXPECT_EQ(m.line, r.line) << r.source;
    EXPECT_EQ(m.column, r.column) << r.source;
    EXPECT_EQ(m.endcolumn, r.endcolumn) << r.source;
  }
  // The notes of the table (the dumps, the last token) have no column.
  const translation failed = inmemory("void main()\n{\n  if (x) int y;\n}\n");
  for (const storedmessage& note : failed.messages[0].notes) EXPECT_EQ(note.column, 0);
}

TEST(records, AFixIsKeptWithItsRecord) {
  warningsettings chosen;
  chosen.all();
  const settings use(chosen);
  const translation done = inmemory("int x;\nvoid main()\n{\n  x += 2;\n}\n");
  ASSERT_EQ(done.messages.size(), 1u);
  const storedmessage& m = done.messages[0];
  EXPECT_EQ(m.line, 4);
  EXPECT_EQ(m.column, 5);
  EXPECT_EQ(m.endcolumn, 7);
  ASSERT_TRUE(m.fix);
  EXPECT_EQ(m.fix->line, 4);
  EXPECT_EQ(m.fix->column, 5);
  EXPECT_EQ(m.fix->endline, 4);
  EXPECT_EQ(m.fix->endcolumn, 9);
  EXPECT_EQ(m.fix->text, "= x + 2");
  const messagerecord record = m.record();
  ASSERT_NE(record.fix, nullptr);
  EXPECT_EQ(record.fix->text, "= x + 2");
  EXPECT_EQ(oneline(record), "compound assignment += is not in the language: write x = x + 2");
}

}  // namespace
}  // namespace brelt
