// The language server's places: the protocol's lines (LF, CRLF, a lone CR)
// and UTF-16 characters, and the translator's lines (LF alone).
#include "lsp/textlines.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace brelt::lsp {
namespace {

TEST(textlines, EveryLineBreakEndsAProtocolLineAndCharactersAreUtf16Units) {
  const std::string_view text = "a\rbc\r\nd\n\xc3\xa9\xf0\x9f\x98\x80x\r";
  const struct {
    std::size_t offset;
    position at;
  } cases[] = {
      {0, {0, 0}}, {1, {0, 1}}, {2, {1, 0}}, {4, {1, 2}}, {6, {2, 0}}, {8, {3, 0}},
      {10, {3, 1}},   // after the two-byte é
      {14, {3, 3}},   // after the emoji: two units
      {15, {3, 4}}, {16, {4, 0}},
  };
  textwalker forward(text);
  for (const auto& c : cases) EXPECT_EQ(forward.positionof(c.offset), c.at) << c.offset;
  textwalker back(text);
  for (const auto& c : cases) EXPECT_EQ(back.offsetat(c.at), c.offset) << c.offset;
}

TEST(textlines, PlacesBeyondALineOrTheTextAreTheirEnds) {
  const std::string_view text = "ab\r\ncd";
  EXPECT_EQ(textwalker(text).offsetat({0, 9}), 2u);
  EXPECT_EQ(textwalker(text).offsetat({1, 1}), 5u);
  EXPECT_EQ(textwalker(text).offsetat({7, 0}), 6u);
  EXPECT_EQ(textwalker(text).positionof(3), (position{0, 2}));  // inside the CRLF
  EXPECT_EQ(textwalker(text).lineend(0), 2u);
  EXPECT_EQ(textwalker(text).lineend(4), 6u);
}

TEST(textlines, TheTranslatorCountsLinesByLineFeedsAlone) {
  const std::string_view text = "a\rb\nc\r\nd";
  textwalker walk(text);
  EXPECT_EQ(walk.translatorline(1), 0u);
  EXPECT_EQ(walk.translatorline(2), 4u);
  EXPECT_EQ(walk.translatorline(3), 7u);
  EXPECT_EQ(walk.translatorline(9), text.size());
  EXPECT_EQ(translatorlineof(text, 3), 1);
  EXPECT_EQ(translatorlineof(text, 4), 2);
  EXPECT_EQ(translatorlineof(text, 8), 3);
}

}  // namespace
}  // namespace brelt::lsp
