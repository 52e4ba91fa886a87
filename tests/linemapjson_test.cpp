// The line map's JSON: names of any bytes stay valid JSON, by the same rule
// as the json records; the script's digest.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/diagnosticsformats.hpp"
#include "driver/digest.hpp"
#include "driver/jsonstring.hpp"
#include "driver/linemap.hpp"

namespace brelt {
namespace {

TEST(linemapjson, NamesAreEscapedAndBrokenUtf8IsReplaced) {
  const struct {
    std::string_view name;
    std::string_view json;
  } cases[] = {
      {"prog.c", R"("prog.c")"},
      {"", R"("")"},
      {"a \"b\"\\c", R"("a \"b\"\\c")"},
      {std::string_view("t\tn\nz\0e\x1f", 8), R"("t\tn\nz\u0000e\u001f")"},
      {"caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80", "\"caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80\""},
      {"\x7f", "\"\x7f\""},
      // a lone continuation byte; a sequence cut off (one replacement for
      // the piece); an overlong one, a surrogate, a code point beyond
      // U+10FFFF (no sequence begins so: one for each byte); a byte no
      // sequence begins with
      {"a\x80z", "\"a\xef\xbf\xbdz\""},
      {"a\xe2\x82", "\"a\xef\xbf\xbd\""},
      {"a\xe2\x82z", "\"a\xef\xbf\xbdz\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xff\xfe", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonstring(c.name), c.json) << c.json;
}

// A tool joins the records and the map by the file's name: both give any
// name the same bytes.
TEST(linemapjson, TheRecordsNameAFileAsTheMapDoes) {
  for (const std::string_view name : {"prog.c", "a\xe2\x82.c", "\xff\xfe.c", "t\tn\n.c", "q\"\\.c"}) {
    const storedmessage message{msg::nomain, severity::error, 3, "text", false, {}};
    const std::string line = jsonline(message, name);
    EXPECT_EQ(line.substr(0, line.find(",\"line\"")), "{\"file\":" + jsonstring(name)) << name;
  }
}

TEST(linemapjson, TheWholeMap) {
  scriptwriter out;
  writelinemap(out, "src/a.c", "a.qsc", {5, "ab12"}, {1, 1, 3});
  EXPECT_EQ(out.buffered(),
            R"({"version":1,"source":"src/a.c","script":"a.qsc","scriptsize":5,"scriptsha256":"ab12","lines":[1,1,3]})"
            "\n");
  scriptwriter empty;
  writelinearray(empty, {});
  EXPECT_EQ(empty.buffered(), "[]");
}

TEST(linemapjson, TheArrayIsEveryNumberSpelledOut) {
  // Runs of one number and of one more, across carries (9, 99, 999), jumps,
  // negatives and the extremes, over many blocks.
  std::mt19937 random(6);
  std::vector<int32_t> lines;
  int32_t number = 0;
  for (int i = 0; i < 200000; ++i) {
    switch (random() % 16) {
      case 0: number = static_cast<int32_t>(random() % 2000) - 10; break;
      case 1: number = std::vector<int32_t>{INT32_MIN, INT32_MAX, -1, 0, 9, 99, 999999}[random() % 7]; break;
      case 2: case 3: case 4: case 5: case 6: break;
      default: number = number == INT32_MAX ? 0 : number + 1; break;
    }
    lines.push_back(number);
  }
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{1000}, lines.size()}) {
    const std::vector<int32_t> some(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
    std::string expected = "[";
    for (std::size_t i = 0; i < some.size(); ++i) {
      if (i > 0) expected += ',';
      expected += std::to_string(some[i]);
    }
    expected += "]";
    scriptwriter out;
    writelinearray(out, some);
    EXPECT_EQ(out.buffered(), expected) << count << " numbers";
  }
}

TEST(linemapjson, TheScriptsDigestIsSha256) {
  const struct {
    std::string text;
    std::string_view hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Both ways of computing the blocks: the processor's SHA instructions
  // (where it has them) and the plain rounds.
  for (const bool portable : {false, true}) {
    SCOPED_TRACE(portable ? "plain rounds" : "the processor's instructions where it has them");
    for (const auto& c : cases) {
      sha256 whole(portable);
      whole.add(c.text);
      EXPECT_EQ(whole.hex(), c.hex);
      sha256 pieces(portable);  // in pieces that straddle the blocks
      for (std::size_t at = 0; at < c.text.size(); at += 37) pieces.add(std::string_view(c.text).substr(at, 37));
      EXPECT_EQ(pieces.hex(), c.hex);
    }
  }
}

TEST(linemapjson, BothWaysOfTheDigestAgreeOnEveryLength) {
  std::string text;
  for (std::size_t i = 0; i < 700; ++i) text.push_back(static_cast<char>((i * 2654435761u) >> 13));
  for (std::size_t size = 0; size <= text.size(); size += 7) {
    sha256 fast(false), plain(true);
    fast.add(std::string_view(text).substr(0, size));
    plain.add(std::string_view(text).substr(0, size));
    ASSERT_EQ(fast.hex(), plain.hex()) << size;
  }
}

}  // namespace
}  // namespace brelt
