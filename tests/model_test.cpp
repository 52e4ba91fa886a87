// The program tree: scopes, command lists and the text pool behind them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/blocks.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"

namespace brelt {
namespace {

class model : public ::testing::Test {
 protected:
  void SetUp() override {
    killtree();
    setupparsetree();
    linecount = 1;
  }
  void TearDown() override { killtree(); }
};

bool emptyscope(const treenode& scope) {
  return scope.returntype == 0 && !scope.name && scope.symbols.empty() &&
         scope.arguments.empty() && scope.commands.empty();
}

TEST_F(model, SetupGivesOnlyAnEmptyGlobalScope) {
  EXPECT_EQ(nooffuncs, 1);
  EXPECT_EQ(varscope, 0);
  ASSERT_EQ(root.size(), 1u);
  ASSERT_TRUE(root[0]);
  EXPECT_TRUE(emptyscope(*root[0]));
}

TEST_F(model, NewScopesAreAppendedEmptyAndLeaveVarscopeAlone) {
  root[0]->name = "kept";  // a later slot must not disturb earlier ones
  addnewtreenode();
  addnewtreenode();
  EXPECT_EQ(nooffuncs, 3);
  ASSERT_EQ(root.size(), 3u);
  EXPECT_EQ(varscope, 0);
  EXPECT_EQ(root[0]->name, "kept");
  EXPECT_TRUE(emptyscope(*root[1]));
  EXPECT_TRUE(emptyscope(*root[2]));
  EXPECT_NE(root[1].get(), root[2].get());
}

TEST_F(model, CommandsKeepOrderLineAndText) {
  struct row {
    int32_t line;
    int32_t type;
    std::optional<std::string> text;
  };
  const std::vector<row> rows = {
      {3, ASSIGNMENTTYPE, "x := 1"},
      {3, DOTYPE, std::nullopt},
      {9, IFTYPE, ""},  // an empty text is still a text
      {12, CLOSEDOTYPE, "x > 0"},
      {12, RETURNTYPE, std::string("a\0b", 3)},
  };
  addnewtreenode();
  for (const row& r : rows) {
    linecount = r.line;
    std::optional<std::string_view> text;
    if (r.text) text = *r.text;
    addcommand(*root[1], r.type, text);
  }
  EXPECT_TRUE(root[0]->commands.empty());
  const commandlist& commands = root[1]->commands;
  ASSERT_EQ(commands.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i].type, rows[i].type);
    EXPECT_EQ(commands[i].line, rows[i].line);
    ASSERT_EQ(commands[i].text.present(), rows[i].text.has_value());
    if (rows[i].text) {
      EXPECT_EQ(commands[i].text.view(), *rows[i].text);
    }
  }
}

TEST_F(model, NodeTextOutlivesTheCallersString) {
  auto caller = std::make_unique<std::string>("total := total + 1");
  addcommand(*root[0], ASSIGNMENTTYPE, *caller);
  const char* callers = caller->data();
  caller->assign(caller->size(), '#');
  caller.reset();
  const nodetext& text = root[0]->commands.at(0).text;
  EXPECT_NE(text.view().data(), callers);
  EXPECT_EQ(text.view(), "total := total + 1");
}

TEST_F(model, PooledTextIsAdoptedWithoutACopy) {
  textpool::begin();
  textpool::append("if");
  textpool::append(" ");
  textpool::append("x = 1");
  const std::string_view built = textpool::finish();
  EXPECT_EQ(built, "if x = 1");
  addcommand(*root[0], IFTYPE, built);
  EXPECT_EQ(root[0]->commands.at(0).text.view().data(), built.data());
}

TEST_F(model, APartOfAPooledTextIsCopiedWhole) {
  const std::string_view pooled = textpool::copy("inside");
  for (const std::string_view part : {pooled.substr(2, 3), pooled.substr(0, 2), pooled.substr(6)}) {
    addcommand(*root[0], ASSIGNMENTTYPE, part);
    const std::string_view stored = root[0]->commands.back().text.view();
    EXPECT_EQ(stored, part);
    EXPECT_TRUE(textpool::owns(stored));
  }
}

TEST_F(model, PoolOwnsOnlyItsOwnTexts) {
  const std::string outside = "outside";
  const std::string_view inside = textpool::copy("inside");
  const std::string_view empty = textpool::copy("");
  EXPECT_TRUE(textpool::owns(inside));
  EXPECT_TRUE(textpool::owns(inside.substr(2, 3)));
  EXPECT_TRUE(textpool::owns(empty));
  EXPECT_NE(empty.data(), nullptr);  // an empty text is not "no text"
  EXPECT_FALSE(textpool::owns(outside));
  EXPECT_FALSE(textpool::owns(std::string_view()));
}

// Texts larger than a chunk, texts growing across a chunk's end piece by
// piece, and many small texts over many chunks all keep their bytes.
TEST_F(model, PoolTextsOfAnySizeKeepTheirContent) {
  std::vector<std::pair<std::string_view, std::string>> made;
  const auto pattern = [](std::size_t size, char seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 23);
    return text;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text = pattern(1000 + i % 7, static_cast<char>('a' + i % 3));
    made.emplace_back(textpool::copy(text), text);
  }
  std::string huge = pattern(5u << 20, 'A');
  made.emplace_back(textpool::copy(huge), huge);

  std::string pieces;
  textpool::begin();
  for (int i = 0; i < 900; ++i) {
    const std::string piece = pattern(4099, static_cast<char>('0' + i % 9));
    textpool::append(piece);
    pieces += piece;
  }
  // A piece taken from the pool itself survives the text moving on.
  textpool::append(made.front().first);
  pieces += made.front().second;
  made.emplace_back(textpool::finish(), pieces);

  for (std::size_t i = 0; i < made.size(); ++i) {
    ASSERT_EQ(made[i].first, made[i].second) << "text " << i;
    ASSERT_TRUE(textpool::owns(made[i].first)) << "text " << i;
  }
}

// Blocks of every size, from the small classes to mapped ones, never overlap,
// keep their bytes, and come back for reuse once given back.
TEST(blocks, EverySizeKeepsItsBytes) {
  struct block {
    char* bytes;
    std::size_t size;
    char fill;
  };
  std::vector<block> live;
  const auto take = [&](std::size_t size, char fill) {
    auto* bytes = static_cast<char*>(blocks::allocate(size));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 16, 0u) << size;
    std::memset(bytes, fill, size);
    live.push_back({bytes, size, fill});
  };
  const auto intact = [](const block& b) {
    for (std::size_t i = 0; i < b.size; ++i)
      if (b.bytes[i] != b.fill) return false;
    return true;
  };
  std::size_t size = 1;
  for (int i = 0; size < (std::size_t{3} << 20); ++i, size += size / 3 + 1) {
    take(size, static_cast<char>('a' + i % 26));
    take(size + 8, static_cast<char>('A' + i % 26));
  }
  for (std::size_t i = 0; i < live.size(); i += 2) blocks::release(live[i].bytes, live[i].size);
  std::vector<block> kept;
  for (std::size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
  live = kept;
  for (const block& b : kept) take(b.size, '#');  // fills the given-back blocks again
  for (const block& b : live) EXPECT_TRUE(intact(b)) << b.size;
  for (const block& b : live) blocks::release(b.bytes, b.size);
}

TEST_F(model, KilltreeEmptiesEverythingAndASecondSetupStartsClean) {
  addnewtreenode();
  root[1]->name = "f";
  varscope = 1;
  addtosymboltable(*root[0], 0, BOOLEANCODE, 0, "ready");
  addcommand(*root[1], ASSIGNMENTTYPE, "x := 1");
  const std::string_view pooled = root[1]->commands[0].text.view();
  ASSERT_EQ(checksymboltable("ready"), BOOLEANCODE);

  killtree();
  EXPECT_TRUE(root.empty());
  EXPECT_EQ(nooffuncs, 1);
  EXPECT_EQ(varscope, 0);
  EXPECT_FALSE(textpool::owns(pooled));
  EXPECT_EQ(checksymboltable("ready"), -1);
  killtree();  // twice, or before any setup, is harmless
  EXPECT_TRUE(root.empty());

  setupparsetree();
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(nooffuncs, 1);
  EXPECT_TRUE(emptyscope(*root[0]));
  addtosymboltable(*root[0], 0, INTEGERCODE, 0, "ready");  // no duplicate left over
  EXPECT_EQ(checksymboltable("ready"), INTEGERCODE);

  resetmodel();
  EXPECT_TRUE(root.empty());
  EXPECT_EQ(checksymboltable("ready"), -1);
}

}  // namespace
}  // namespace brelt
