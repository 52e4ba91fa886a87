// The line map's JSON: names of any bytes stay valid JSON.
#include <gtest/gtest.h>

#include <string>

#include "driver/linemap.hpp"

namespace brelt {
namespace {

std::string json(std::string_view text) {
  scriptwriter out;
  writejsonstring(out, text);
  return std::string(out.buffered());
}

TEST(linemapjson, NamesAreEscapedAndBrokenUtf8IsReplaced) {
  const struct {
    std::string_view name;
    std::string_view json;
  } cases[] = {
      {"prog.c", R"("prog.c")"},
      {"", R"("")"},
      {"a \"b\"\\c", R"("a \"b\"\\c")"},
      {std::string_view("t\tn\nz\0e\x1f", 8), R"("t\u0009n\u000az\u0000e\u001f")"},
      {"caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80", "\"caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x98\x80\""},
      {"\x7f", "\"\x7f\""},
      // a lone continuation byte, a cut-off sequence, an overlong one, a
      // surrogate, a code point beyond U+10FFFF, a byte no sequence begins with
      {"a\x80z", "\"a\xef\xbf\xbdz\""},
      {"a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"\xff", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json(c.name), c.json) << c.json;
}

TEST(linemapjson, TheWholeMap) {
  scriptwriter out;
  writelinemap(out, "src/a.c", "a.qsc", {1, 1, 3});
  EXPECT_EQ(out.buffered(), R"({"version":1,"source":"src/a.c","script":"a.qsc","lines":[1,1,3]})" "\n");
  scriptwriter empty;
  writelinearray(empty, {});
  EXPECT_EQ(empty.buffered(), "[]");
}

}  // namespace
}  // namespace brelt
