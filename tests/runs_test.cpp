// The scanner's runs of name characters and of whitespace: the sixteen-byte
// way and the byte-by-byte way give the same end, and the same count of
// newlines, from every place of every text, and neither reads past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "scanner/runs.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

using testing::guarded;

// What the language calls a name character and whitespace, written out.
bool namechar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The run from p to end as the rules define it, one byte at a time.
std::size_t namelength(std::string_view text, std::size_t from) {
  std::size_t at = from;
  while (at < text.size() && namechar(static_cast<unsigned char>(text[at]))) ++at;
  return at - from;
}

TEST(runs, EveryByteIsOfTheKindTheLanguageGivesIt) {
  // A run of 40 bytes of one kind broken by one byte of every value, at
  // every place of a block, so that both halves of the wide way see it.
  for (int value = 0; value < 256; ++value) {
    const auto c = static_cast<unsigned char>(value);
    for (std::size_t place = 0; place < 40; ++place) {
      std::string names(40, 'q'), blanks(40, ' ');
      names[place] = static_cast<char>(c);
      blanks[place] = static_cast<char>(c);
      const guarded n(names), b(blanks);
      const std::size_t nameend = namechar(c) ? 40 : place;
      const std::size_t blankend = blank(c) ? 40 : place;
      EXPECT_EQ(runs::name(n.view().data(), n.view().data() + 40) - n.view().data(),
                static_cast<std::ptrdiff_t>(nameend)) << "byte " << value << " at " << place;
      int32_t newlines = 0;
      EXPECT_EQ(runs::blank(b.view().data(), b.view().data() + 40, newlines) - b.view().data(),
                static_cast<std::ptrdiff_t>(blankend)) << "byte " << value << " at " << place;
      EXPECT_EQ(newlines, c == '\n' ? 1 : 0);
    }
  }
}

TEST(runs, BothWaysAgreeFromEveryPlaceUpToTheEnd) {
  // Texts of name characters, whitespace, NUL bytes and bytes above 0x7f in
  // runs of every length, each ending where its page ends.
  const std::string alphabet = std::string("aZ_09 \t\r\n\n\x0b\x0c+(", 15) + '\0' + "\x80\xff\xe9";
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t size = random() % 90;
    while (text.size() < size) {
      const char c = alphabet[random() % alphabet.size()];
      text.append(1 + random() % 24, c);
    }
    text.resize(size);
    const guarded g(text);
    const char* begin = g.view().data();
    const char* end = begin + g.view().size();
    for (const char* p = begin; p <= end; ++p) {
      SCOPED_TRACE("round " + std::to_string(round) + " from " + std::to_string(p - begin));
      EXPECT_EQ(runs::name(p, end), runs::namebytes(p, end));
      EXPECT_EQ(runs::name(p, end) - p, static_cast<std::ptrdiff_t>(namelength(text, p - begin)));
      int32_t wide = 3, bytes = 3;
      EXPECT_EQ(runs::blank(p, end, wide), runs::blankbytes(p, end, bytes));
      EXPECT_EQ(wide, bytes);
    }
  }
}

TEST(runs, LongRunsCrossBlocksAndCountEveryNewline) {
  for (const std::size_t length : {15u, 16u, 17u, 31u, 32u, 33u, 200u, 4097u}) {
    std::string name(length, 'n');
    name[length / 2] = '7';
    const guarded whole(name), cut(name + "=");
    EXPECT_EQ(runs::name(whole.view().data(), whole.view().data() + length) - whole.view().data(),
              static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(runs::name(cut.view().data(), cut.view().data() + length + 1) - cut.view().data(),
              static_cast<std::ptrdiff_t>(length));
    std::string blanks;
    for (std::size_t i = 0; i < length; ++i) blanks += i % 3 == 0 ? '\n' : ' ';
    const guarded spaces(blanks + "x");
    int32_t newlines = 0;
    EXPECT_EQ(runs::blank(spaces.view().data(), spaces.view().data() + length + 1, newlines) -
                  spaces.view().data(),
              static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(newlines, static_cast<int32_t>((length + 2) / 3));
  }
}

}  // namespace
}  // namespace brelt
