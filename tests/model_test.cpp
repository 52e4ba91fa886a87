// The program tree: scopes, command lists and the text pool behind them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sanitizer.hpp"
#include "model/memory.hpp"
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
    addcommand(*root[1], r.type, r.text ? storetext(*r.text) : std::nullopt);
  }
  EXPECT_TRUE(root[0]->commands.empty());
  const commandlist& commands = root[1]->commands;
  ASSERT_EQ(commands.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i].type, rows[i].type);
    EXPECT_EQ(commands[i].line, rows[i].line);
    ASSERT_EQ(commands[i].text.present(), rows[i].text.has_value());
    EXPECT_EQ(commands[i].text.view(), rows[i].text.value_or(""));
  }
}

TEST_F(model, StoredTextOutlivesTheCallersString) {
  auto caller = std::make_unique<std::string>("total := total + 1");
  addcommand(*root[0], ASSIGNMENTTYPE, storetext(*caller));
  caller->assign(caller->size(), '#');
  caller.reset();
  EXPECT_EQ(root[0]->commands[0].text.view(), "total := total + 1");
}

// Texts larger than a chunk of the pool, and many small texts over many
// chunks, all keep their bytes.
TEST_F(model, TextsOfAnySizeKeepTheirContent) {
  const auto pattern = [](std::size_t size, char seed) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 23);
    return text;
  };
  std::vector<std::pair<nodetext, std::string>> made;
  const auto store = [&](const std::string& text) { made.emplace_back(storetext(text), text); };
  for (int i = 0; i < 3000; ++i) store(pattern(1000 + i % 7, static_cast<char>('a' + i % 3)));
  store(pattern(5u << 20, 'A'));
  store(pattern(17u << 20, 'B'));  // beyond the largest usual chunk
  store("");
  for (int i = 0; i < 100; ++i) store(pattern(i, 'c'));
  for (std::size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(made[i].first.present()) << "text " << i;
    ASSERT_EQ(made[i].first.view(), made[i].second) << "text " << i;
  }
}

// The arrays of the model grow side by side, as the global scope's and the
// last function's do, and keep their elements (strings too) through moves
// and through handing their spare room back.
TEST_F(model, ArraysGrowingSideBySideKeepTheirElements) {
  addnewtreenode();
  addnewtreenode();
  const auto name = [](int i) { return std::string(static_cast<std::size_t>(i % 40), 'n') + std::to_string(i); };
  for (int i = 0; i < 20000; ++i) {
    linecount = i;
    addcommand(*root[1 + i % 2], ASSIGNMENTTYPE, std::nullopt);
    if (i % 3 == 0) root[2]->symbols.push_back({i % 8, i, name(i)});
    if (i % 5 == 0) root[0]->symbols.push_back({i % 8, i, name(i)});
    if (i == 10000) root[2]->symbols.shrink_to_fit();
  }
  root[1]->commands.shrink_to_fit();
  root[1]->commands.push_back({{}, DOTYPE, -1});
  for (int s = 1; s <= 2; ++s) {
    const commandlist& commands = root[s]->commands;
    ASSERT_EQ(commands.size(), s == 1 ? 10001u : 10000u);
    for (std::size_t i = 0; i < 10000; ++i) ASSERT_EQ(commands[i].line, static_cast<int32_t>(2 * i) + s - 1);
  }
  EXPECT_EQ(root[1]->commands.back().type, DOTYPE);
  for (int s : {0, 2}) {
    const int every = s == 0 ? 5 : 3;
    std::size_t n = 0;
    for (const symbolentry& e : root[s]->symbols) {
      const int i = static_cast<int>(n++) * every;
      ASSERT_EQ(e.name, name(i));
      ASSERT_EQ(e.arraysize, i);
    }
    EXPECT_EQ(n, static_cast<std::size_t>((20000 + every - 1) / every));
  }
}

// Functions are known by their exact name; slot 0 (no name) never matches,
// and a new tree forgets the names of the last one.
TEST_F(model, FunctionsAreFoundByTheirExactName) {
  for (const char* name : {"f", "main", "F"}) {
    EXPECT_FALSE(functiondefined(name)) << name;
    addnewtreenode();
    namefunction(name);
  }
  EXPECT_TRUE(functiondefined("f"));
  EXPECT_TRUE(functiondefined("F"));
  EXPECT_FALSE(functiondefined("Main"));
  EXPECT_FALSE(functiondefined(""));
  EXPECT_EQ(findfunction("main"), 2);
  EXPECT_EQ(findfunction("F"), 3);
  EXPECT_EQ(findfunction("Main"), -1);
  killtree();
  setupparsetree();
  EXPECT_FALSE(functiondefined("f"));
  EXPECT_EQ(findfunction("f"), -1);
}

TEST_F(model, KilltreeEmptiesEverythingAndASecondSetupStartsClean) {
  addnewtreenode();
  root[1]->name = "f";
  varscope = 1;
  addtosymboltable(*root[0], 0, BOOLEANCODE, 0, "ready");
  addcommand(*root[1], ASSIGNMENTTYPE, storetext("x := 1"));
  ASSERT_EQ(checksymboltable("ready"), BOOLEANCODE);

  killtree();
  EXPECT_TRUE(root.empty());
  EXPECT_EQ(nooffuncs, 1);
  EXPECT_EQ(varscope, 0);
  EXPECT_EQ(checksymboltable("ready"), -1);
  killtree();  // twice, or before any setup, is harmless
  EXPECT_TRUE(root.empty());

  setupparsetree();
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(nooffuncs, 1);
  EXPECT_TRUE(emptyscope(*root[0]));
  addtosymboltable(*root[0], 0, INTEGERCODE, 0, "ready");  // no duplicate left over
  EXPECT_EQ(checksymboltable("ready"), INTEGERCODE);
}

// The arena under the model's texts and arrays.
TEST(arena, PiecesAreAlignedApartAndKeepTheirBytes) {
  memory::arena arena;
  for (int round = 0; round < 2; ++round) {  // the second after a clear
    struct piece {
      char* bytes;
      std::size_t size;
      char fill;
    };
    std::vector<piece> taken;
    std::size_t size = 1;
    for (int i = 0; size < (std::size_t{40} << 20); ++i, size += size / 2 + 3) {
      const std::size_t alignment = std::size_t{1} << (i % 5);  // 1 to 16
      char* bytes = arena.allocate(size, alignment);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % alignment, 0u) << size;
      std::memset(bytes, 'a' + i % 26, size);
      taken.push_back({bytes, size, static_cast<char>('a' + i % 26)});
    }
    for (const piece& p : taken)
      for (std::size_t i = 0; i < p.size; i += 4093) ASSERT_EQ(p.bytes[i], p.fill) << p.size;
    for (const piece& p : taken) ASSERT_EQ(p.bytes[p.size - 1], p.fill) << p.size;
    arena.clear();
  }
}

TEST(arena, OnlyTheNewestPieceGrowsOrShrinksWhereItIs) {
  memory::arena arena;
  char* first = arena.allocate(64, 8);
  EXPECT_TRUE(arena.extend(first, 64, 128));
  std::memset(first, 1, 128);
  char* second = arena.allocate(16, 8);
  EXPECT_GE(second, first + 128);
  EXPECT_FALSE(arena.extend(first, 128, 256));
  EXPECT_FALSE(arena.trim(first, 128, 64));
  EXPECT_FALSE(arena.extend(second, 16, std::size_t{1} << 30));  // no chunk has that room
  EXPECT_TRUE(arena.trim(second, 16, 0));
  EXPECT_EQ(arena.allocate(8, 8), second);  // the room given back is handed out again
}

// AddressSanitizer sees the arena: a byte past a piece, or in room given
// back, is not the program's to touch.
TEST(arena, AddressSanitizerSeesWhatIsNotHandedOut) {
#ifndef BRELT_ASAN
  GTEST_SKIP() << "an AddressSanitizer build checks this";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  memory::arena arena;
  volatile char* piece = arena.allocate(24, 8);
  piece[23] = 1;
  EXPECT_DEATH(piece[24] = 1, "use-after-poison");
  arena.trim(const_cast<char*>(piece), 24, 8);
  EXPECT_DEATH(piece[8] = 1, "use-after-poison");
  const std::size_t large = (std::size_t{3} << 20) - 64;  // a mapped chunk of its own
  volatile char* big = arena.allocate(large, 16);
  big[large - 1] = 1;
  EXPECT_DEATH(big[large] = 1, "use-after-poison");
#endif
}

}  // namespace
}  // namespace brelt
