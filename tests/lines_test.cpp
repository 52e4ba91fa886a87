// Where the parts of a function that are not commands were read, for the
// line map: kept by slot, given back when a spool has written a function.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "model/lines.hpp"

namespace brelt {
namespace {

class lines : public ::testing::Test {
 protected:
  void SetUp() override {
    clearsourcelines();
    keeporigins = true;
  }
  void TearDown() override {
    keeporigins = false;
    clearsourcelines();
  }
};

std::vector<int32_t> variables(int32_t slot) {
  const std::span<const int32_t> found = variablelinesof(slot);
  return {found.begin(), found.end()};
}

TEST_F(lines, EachScopeKeepsItsOwnVariablesInOrder) {
  recordvariable(0, 1);
  recordvariable(1, 3);
  recordvariable(1, 4);
  recordvariable(0, 6);  // a global between two functions
  recordvariable(2, 8);
  recordvariable(1, 9);  // not the function read last (a model built by hand)
  recordvariable(2, 10);
  recordvariable(4, 12);
  recordvariable(3, 11);  // the first of a function before the last one
  EXPECT_EQ(variables(0), (std::vector<int32_t>{1, 6}));
  EXPECT_EQ(variables(3), (std::vector<int32_t>{11}));
  EXPECT_EQ(variables(4), (std::vector<int32_t>{12}));
  EXPECT_EQ(variables(1), (std::vector<int32_t>{3, 4, 9}));
  EXPECT_EQ(variables(2), (std::vector<int32_t>{8, 10}));
  EXPECT_TRUE(variables(5).empty());
  recordline(2, functionline::name, 7);
  recordline(2, functionline::body, 7);
  recordline(2, functionline::end, 11);
  EXPECT_EQ(sourcelinesof(2).name, 7);
  EXPECT_EQ(sourcelinesof(2).end, 11);
  EXPECT_EQ(sourcelinesof(5000).body, 0);
}

TEST_F(lines, NothingIsKeptUnlessAsked) {
  keeporigins = false;
  recordvariable(0, 1);
  recordvariable(1, 2);
  recordline(1, functionline::name, 2);
  EXPECT_TRUE(variables(0).empty());
  EXPECT_TRUE(variables(1).empty());
  EXPECT_EQ(sourcelinesof(1).name, 0);
}

TEST_F(lines, WrittenFunctionsAreForgottenAndTheOthersKept) {
  // A spool forgets each function but main once it is written; a slot
  // forgotten twice counts once.
  constexpr int32_t functions = 3000, main = 1500;
  for (int32_t slot = 1; slot <= functions; ++slot) {
    recordline(slot, functionline::name, slot);
    recordvariable(slot, slot);
    if (slot != main) forgetlines(slot);
    if (slot == 1100) forgetlines(slot);  // in main's chunk
  }
  EXPECT_EQ(sourcelinesof(1100).name, 0);
  EXPECT_TRUE(variables(2999).empty());
  EXPECT_EQ(sourcelinesof(main).name, main);
  EXPECT_EQ(variables(main), (std::vector<int32_t>{main}));
  recordline(functions + 1, functionline::name, 1);  // the next function
  EXPECT_EQ(sourcelinesof(functions + 1).name, 1);
  EXPECT_EQ(sourcelinesof(main).name, main);
}

}  // namespace
}  // namespace brelt
