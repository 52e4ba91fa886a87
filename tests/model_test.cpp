// The program tree: scopes, command lists and the text pool behind them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sanitizer.hpp"
#include "model/flatindex.hpp"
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
  return scope.returntype == 0 && !scope.name && scope.symbols().empty() &&
         scope.arguments().empty() && scope.commands().empty();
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
  EXPECT_TRUE(root[0]->commands().empty());
  const commandlist& commands = root[1]->commands();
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
  EXPECT_EQ(root[0]->commands()[0].text.view(), "total := total + 1");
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

// Texts written piece by piece where they are kept, between texts stored
// whole: across the end of a chunk, beyond the largest chunk, empty, and
// dropped, every text keeps its bytes and a dropped one leaves nothing.
TEST_F(model, TextsWrittenInPlaceKeepTheirContent) {
  textwriter writer;
  std::vector<std::pair<nodetext, std::string>> made;
  const auto write = [&](std::size_t pieces, std::size_t piecesize, char seed) {
    writer.open();
    std::string expected;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::string piece(1 + (i * 7 + piecesize) % (piecesize + 1), static_cast<char>(seed + i % 17));
      writer.add(piece, i > 0);
      expected += (i > 0 ? " " : "") + piece;
    }
    made.emplace_back(writer.close(), expected);
  };
  for (int i = 0; i < 4000; ++i) {
    write(1 + i % 9, 40, static_cast<char>('a' + i % 5));  // many, over many chunks
    if (i % 3 == 0) made.emplace_back(storetext("whole " + std::to_string(i)), "whole " + std::to_string(i));
    if (i % 50 == 0) {
      writer.open();
      writer.add("dropped", false);
      writer.drop();
    }
  }
  write(3000, 3000, 'A');   // 4.5 MB in pieces, moved on to a chunk of its own
  write(20, 1u << 20, 'B');  // beyond the largest usual chunk
  writer.open();
  made.emplace_back(writer.close(), "");  // present and empty
  write(2, 5, 'c');
  for (std::size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(made[i].first.present()) << "text " << i;
    ASSERT_EQ(made[i].first.view(), made[i].second) << "text " << i;
  }
}

// The arrays of the model grow side by side, as the global scope's and the
// last function's do, and keep their elements through moves and through
// handing their spare room back: each is checked against a vector that got
// the same elements.
TEST_F(model, ArraysGrowingSideBySideKeepTheirElements) {
  addnewtreenode();
  addnewtreenode();
  struct declared {
    int32_t type;
    int32_t arraysize;
    std::string name;
    bool operator==(const declared&) const = default;
  };
  std::vector<int32_t> lines[3];          // of root[1] and root[2]'s commands
  std::vector<declared> declarations[3];  // of root[0] and root[2]'s variables
  const auto declare = [&](int s, int i) {
    const declared d{i % 8, i, std::string(static_cast<std::size_t>(i % 300), 'n') + std::to_string(i)};
    root[s]->editsymbols().push_back({d.type, d.arraysize, d.name});
    declarations[s].push_back(d);
  };
  for (int i = 0; i < 20000; ++i) {
    linecount = i;
    const int s = 1 + i % 2;
    addcommand(*root[s], ASSIGNMENTTYPE, std::nullopt);
    lines[s].push_back(i);
    if (i % 3 == 0) declare(2, i);
    if (i % 5 == 0) declare(0, i);
    if (i == 10000) root[2]->editsymbols().shrink_to_fit();
  }
  root[1]->editcommands().shrink_to_fit();
  linecount = -1;
  addcommand(*root[1], DOTYPE, std::nullopt);
  lines[1].push_back(-1);
  for (int s : {1, 2}) {
    std::vector<int32_t> got;
    for (const commandnode& node : root[s]->commands()) got.push_back(node.line);
    EXPECT_EQ(got, lines[s]) << "commands of slot " << s;
  }
  EXPECT_EQ(root[1]->commands().back().type, DOTYPE);
  for (int s : {0, 2}) {
    std::vector<declared> got;
    for (const symbolentry& e : root[s]->symbols()) got.push_back({e.type, e.arraysize, std::string(e.name)});
    EXPECT_EQ(got, declarations[s]) << "variables of slot " << s;
  }
}

// A complete function keeps its parameters and variables, whether its
// commands are written out (and dropped) or kept, while the functions after
// it fill their own tables; one given commands again keeps its tables too.
TEST_F(model, FinishedFunctionsKeepTheirTables) {
  struct shape {
    int parameters, variables, commands;
  };
  const shape shapes[] = {{0, 0, 0}, {0, 0, 3}, {2, 0, 1}, {0, 3, 0}, {1, 2, 5}, {0, 40, 40}, {7, 0, 0}};
  using names = std::vector<std::string>;
  const auto named = [](char kind, int f, int i) {
    std::string name(1, kind);
    name += std::to_string(f);
    name += '_';
    name += std::to_string(i);
    return name;
  };
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "written" : "kept");
    killtree();
    setupparsetree();
    std::vector<names> parameters(1), variables(1);
    std::vector<std::size_t> commands(1);
    functionfinished = written ? +[](int32_t) {} : nullptr;
    for (int f = 0; f < 60; ++f) {
      const shape& s = shapes[f % std::size(shapes)];
      addnewtreenode();
      treenode& scope = *root.back();
      parameters.emplace_back();
      variables.emplace_back();
      for (int i = 0; i < s.parameters; ++i) {
        parameters.back().push_back(named('p', f, i));
        scope.editarguments().push_back({i, 0, parameters.back().back()});
      }
      for (int i = 0; i < s.variables; ++i) {
        variables.back().push_back(named('v', f, i));
        scope.editsymbols().push_back({i, i, variables.back().back()});
        if (f % 4 != 0) continue;  // globals between the functions' tables
        variables[0].push_back(named('g', f, i));
        root[0]->editsymbols().push_back({i, 0, variables[0].back()});
      }
      for (int i = 0; i < s.commands; ++i) addcommand(scope, ASSIGNMENTTYPE, storetext("x := 1"));
      commands.push_back(static_cast<std::size_t>(s.commands));
    }
    addnewtreenode();  // the last one is complete too
    parameters.emplace_back();
    variables.emplace_back();
    commands.push_back(0);
    functionfinished = nullptr;
    const auto namesof = [](const symboltable& table) {
      names got;
      for (const symbolentry& e : table) got.emplace_back(e.name);
      return got;
    };
    ASSERT_EQ(root.size(), parameters.size());
    for (std::size_t slot = 0; slot < root.size(); ++slot) {
      const treenode& scope = *root[slot];
      EXPECT_EQ(namesof(scope.arguments()), parameters[slot]) << "slot " << slot;
      EXPECT_EQ(namesof(scope.symbols()), variables[slot]) << "slot " << slot;
      const std::size_t kept = written || slot == 0 || slot + 1 == root.size() ? 0 : commands[slot];
      EXPECT_EQ(scope.commands().size(), kept) << "slot " << slot;
    }
    // A finished function (variables, no commands left) given commands again.
    treenode& late = *root[4];
    addcommand(late, RETURNTYPE, storetext("late"));
    addnewtreenode();
    ASSERT_EQ(late.commands().size(), written ? 1u : commands[4] + 1);
    EXPECT_EQ(late.commands().back().text.view(), "late");
    EXPECT_EQ(namesof(late.symbols()), variables[4]);
    EXPECT_EQ(namesof(late.arguments()), parameters[4]);
  }
}

// A stored name is its bytes, whatever their length and content; no name is
// not the empty name, and compares equal to nothing.
TEST_F(model, StoredNamesKeepTheirBytes) {
  const std::vector<std::string> texts = {"", "x", std::string(254, 'a'), std::string(255, 'b'),
                                          std::string(256, 'c'), std::string(70000, 'd'),
                                          std::string("nul\0inside", 10)};
  std::vector<storedname> stored(texts.begin(), texts.end());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(stored[i].has_value()) << i;
    EXPECT_EQ(stored[i].view(), texts[i]) << i;
    EXPECT_TRUE(stored[i] == texts[i]) << i;
  }
  const storedname none;
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(none.view(), "");
  EXPECT_FALSE(none == "");
  EXPECT_EQ(none.value_or("global"), "global");
  storedname named = "f";
  named.reset();
  EXPECT_FALSE(named.has_value());
}

// The index through many doublings, on hashes made to crowd: a thousand of
// them share their low bits with the last slots, whatever the table's size,
// so their cluster runs past the end and wraps round while the slots are
// moved in place. Every place stays found under its own hash, nothing else.
TEST(flatindex, EveryPlaceSurvivesTheDoublings) {
  flatindex<entryplace> index;
  std::vector<uint64_t> hashes;
  const auto hashof = [](uint32_t n) -> uint64_t {
    if (n % 3 == 0 && n < 3000) return 0xffffffffu - n % 5 - (uint64_t{n} << 32);
    return uint64_t{n} * 0x9e3779b97f4a7c15u >> 9;
  };
  const auto findable = [&](uint32_t n) {
    const entryplace* found = index.find(hashof(n), [&](const entryplace& p) {
      return p.scope == static_cast<int32_t>(n) && p.position == n % 1000 && p.table == (n & 1);
    });
    return found != nullptr;
  };
  constexpr uint32_t count = 200000;  // slots of more than a megabyte: a mapped block
  for (uint32_t n = 0; n < count; ++n) {
    index.insert(hashof(n), {static_cast<int32_t>(n), n % 1000, n & 1});
    if ((n & (n + 1)) == 0) {  // just before a doubling or two
      for (uint32_t m = 0; m <= n; ++m) ASSERT_TRUE(findable(m)) << m << " of " << n + 1;
    }
  }
  for (uint32_t n = 0; n < count; ++n) ASSERT_TRUE(findable(n)) << n;
  for (uint32_t n = count; n < count + 1000; ++n) EXPECT_FALSE(findable(n)) << n;
  index.clear();
  EXPECT_FALSE(findable(0));
}

// Places whose hashes are all alike (one slot, one filter word, one tag)
// are told apart by the match alone, through the doublings; a cleared index
// knows none of them and fills again.
TEST(flatindex, PlacesUnderOneHashAreToldApartByTheirMatch) {
  flatindex<entryplace> index;
  constexpr uint64_t hash = 0x5bd1e995u;
  const auto findable = [&](int32_t n) {
    return index.find(hash, [&](const entryplace& p) { return p.scope == n; }) != nullptr;
  };
  for (int round = 0; round < 2; ++round) {
    for (int32_t n = 0; n < 700; ++n) {
      ASSERT_FALSE(findable(n)) << n;
      index.insert(hash, {n, 0, 0});
      ASSERT_TRUE(findable(n)) << n;
    }
    for (int32_t n = 0; n < 700; ++n) ASSERT_TRUE(findable(n)) << n;
    EXPECT_FALSE(findable(700));
    index.clear();
    EXPECT_FALSE(findable(0));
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
