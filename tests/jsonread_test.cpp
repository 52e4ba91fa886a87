// The language server's JSON reading: the long strings decoded in runs give
// the very value the JSON library gives, for every message, JSON or not.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/jsonread.hpp"

namespace brelt::lsp {
namespace {

using json = nlohmann::json;

// Empty when readjson agrees with the library on body, else what differs.
std::string disagreement(std::string_view body, std::size_t longfrom) {
  // The last argument turns exceptions off, so a body the library refuses comes back as a
  // discarded value that can be compared.
  const json expected = json::parse(body, nullptr, false);
  const json got = readjson(body, longfrom);
  // Whether the body is read at all is settled first; the values are compared only when both sides
  // have one.
  if (expected.is_discarded() != got.is_discarded())
    return expected.is_discarded() ? "read, but the library refuses it" : "refused, but the library reads it";
  // The replace handler keeps dump from throwing on a value with broken UTF-8, so the difference
  // can still be reported.
  if (!expected.is_discarded() && expected != got) return "another value: " + got.dump(-1, ' ', false, json::error_handler_t::replace);
  return "";
}

void expectagreement(std::string_view body) {
  // The same body is read with several thresholds, the default longstring among them, because the
  // result must not depend on where a string starts to count as long.
  for (const std::size_t longfrom : {std::size_t{0}, std::size_t{3}, std::size_t{8}, longstring})
    EXPECT_EQ(disagreement(body, longfrom), "") << "longfrom " << longfrom << ", body: " << body;
}

// Valid, malformed and truncated bodies stand side by side, since a refusal has to match the
// library just as a value does.
TEST(jsonread, EveryKindOfStringIsReadAsTheLibraryReadsIt) {
  const std::vector<std::string> bodies = {
      R"({"text":"plain"})",
      R"({"text":"line\nnext\r\n\ttab \"quoted\" \\ \/ \b\f"})",
      R"({"text":"\u0041\u00e9\u20AC\uD83D\uDE00 \u0000 nul"})",  // 1, 2, 3 and 4 bytes, a NUL
      "{\"text\":\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f\"}",  // UTF-8 as it is
      R"({"text":"\uD83D"})",                                        // a lone high surrogate
      R"({"text":"\uD83D\u0041"})",                                  // followed by no low one
      R"({"text":"\uD83Dx"})",
      R"({"text":"\uDE00"})",                                        // a lone low surrogate
      R"({"text":"\u12"})", R"({"text":"\u12G4"})", R"({"text":"\x"})", R"({"text":"\)",
      "{\"text\":\"a\nb\"}", "{\"text\":\"a\tb\"}", std::string("{\"text\":\"a\0b\"}", 13),  // raw controls
      "{\"text\":\"\xc0\xaf\"}", "{\"text\":\"\xed\xa0\x80\"}", "{\"text\":\"\xf4\x90\x80\x80\"}",  // overlong, surrogate, beyond
      "{\"text\":\"\xe2\x82\"}", "{\"text\":\"\xff\"}", "{\"text\":\"\x80\"}",                   // cut short, never UTF-8
      R"({"text":"first","text":"second"})",                         // the last of two keys stands
      R"({"params":{"contentChanges":[{"text":"one"},{"range":{},"text":"two"}]},"text":"three"})",
      R"({"textDocument":{"text":{"text":"nested"}}})",
      R"({"text":42})", R"({"text":null})", R"({"text":["a","b"]})",
      R"({"long key \n with escapes":"value"})",
      R"("a string alone")", R"(["a", "b", "c"])",
      R"({"text":"unterminated)", R"({"text":"done")", R"({"text":"done"} trailing)", R"({"text":"a" "b"})",
      "\xef\xbb\xbf{\"text\":\"after a byte-order mark\"}",
      R"({"a":1"b":"c"})", R"({"a":tru"e"})", R"(["\"", "\\", "\\\"" ])",
      "",
  };
  for (const std::string& body : bodies) expectagreement(body);
}

// Messages put together from pieces chosen to break a JSON reader, then cut
// and dented at random.
class hostile {
 public:
  // The seed fixes the engine's sequence, so a failing message comes up again on the next run with
  // the same standard library.
  explicit hostile(uint32_t seed) : random_(seed) {}

  // Builds a value and then damages it in three cases of six: cut short, one byte overwritten, or
  // one structural character inserted. The other half goes out as built, though its strings may
  // already hold broken pieces.
  std::string message() {
    std::string body = value(0);
    switch (pick(6)) {
      // The new length runs from 0 to the full size, so the cut may leave nothing or change
      // nothing.
      case 0: body.resize(pick(body.size() + 1)); break;  // cut short
      case 1:
        if (!body.empty()) body[pick(body.size())] = static_cast<char>(pick(256));
        break;
      case 2: body.insert(pick(body.size() + 1), 1, "\"\\{}[],: u"[pick(10)]); break;
      default: break;
    }
    return body;
  }

 private:
  // Gives an index from 0 to n - 1. n must be at least 1, because n - 1 wraps round for 0; hence
  // the callers' size() + 1 and the check for an empty body.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::string value(int depth) {
    // Below depth 4 all six cases are open; from there on only texts and plain literals are, which
    // ends the recursion. Case 0 and case 2 both give text, and the default covers 4 and 5, so
    // arrays come up twice as often as objects.
    switch (depth > 3 ? pick(3) : pick(6)) {
      case 0: return text();
      // The long number is 2 to the 64th, one more than an unsigned 64-bit integer holds.
      case 1: return std::vector<std::string>{"0", "-1.5e3", "18446744073709551616", "true", "null", "[]"}[pick(6)];
      case 2: return text();
      case 3: {
        std::string object = "{";
        for (std::size_t n = pick(4); n > 0; --n) {
          // About half the keys are exactly "text", so one object often repeats the key; the
          // others may carry escapes or broken bytes.
          object += pick(2) ? std::string("\"text\"") : text();
          object += ':';
          object += value(depth + 1);
          // n counts down, so the comma follows every member but the last.
          if (n > 1) object += ',';
        }
        return object + "}";
      }
      default: {
        std::string array = "[";
        for (std::size_t n = pick(4); n > 0; --n) {
          array += value(depth + 1);
          if (n > 1) array += ',';
        }
        return array + "]";
      }
    }
  }

  std::string text() {
    // Valid escapes and UTF-8 are mixed with cut, overlong and out-of-range ones and raw controls.
    // Joining them at random also makes new cases: a high surrogate piece may land right before a
    // low one. The NUL needs the std::string constructor, as a literal would end at it.
    static const std::vector<std::string> pieces = {
        "a", "plain words ", "\\n", "\\\"", "\\\\", "\\/", "\\b", "\\f", "\\r", "\\t", "\\u0041", "\\u00E9",
        "\\u20ac", "\\uD83D\\uDE00", "\\uDBFF\\uDFFF", "\\uD800", "\\uDC00", "\\uD800\\u0041", "\\u0000",
        "\\u12", "\\q", "\\", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc0\x80", "\xe0\x9f\xbf", "\xe0\xa0\x80", "\xed\xa0\x80",
        "\xed\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
        "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xff", "\x7f", "\n", "\t", std::string(1, '\0'), "\x1f"};
    std::string text = "\"";
    for (std::size_t n = pick(12); n > 0; --n) text += pieces[pick(pieces.size())];
    // One text in eight gets a run of up to 299 plain characters, long enough to pass the
    // thresholds the test uses.
    if (pick(8) == 0) text += std::string(pick(300), 'x');
    return text + "\"";
  }

  std::mt19937 random_;
};

TEST(jsonread, RandomAndHostileMessagesAreReadAsTheLibraryReadsThem) {
  hostile make(33);
  std::size_t refused = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string body = make.message();
    refused += json::parse(body, nullptr, false).is_discarded() ? 1 : 0;
    // 0 treats every string as long, while 12 leaves a mix of short and long ones within one
    // message.
    for (const std::size_t longfrom : {std::size_t{0}, std::size_t{12}}) {
      const std::string differs = disagreement(body, longfrom);
      // Stops at the first difference. The body is dumped as a JSON string in ASCII with bad bytes
      // replaced, so any message can be printed.
      ASSERT_EQ(differs, "") << "longfrom " << longfrom << ", body: " << json(body).dump(-1, ' ', true, json::error_handler_t::replace);
    }
  }
  // Both kinds came up in numbers.
  EXPECT_GT(refused, 2000u);
  // With the check above, between a tenth and nine tenths of the 20000 messages must be refused;
  // otherwise the generator would be testing mostly one side.
  EXPECT_LT(refused, 18000u);
}

TEST(jsonread, ADocumentsTextIsDecodedWhole) {
  std::string text;
  // Each round adds quotes, backslashes, a newline, a tab and a two-byte character, so plain runs
  // keep being broken by escapes over the whole length.
  for (int i = 0; i < 20000; ++i) text += "int f" + std::to_string(i) + "() { x = \"\\\\\"; }\n\t\xc3\xa9";
  // dump() escapes the text, and the nested braces give the shape params, contentChanges, first
  // element, text that is read back below.
  const std::string body = json{{"params", {{"contentChanges", {{{"text", text}}}}}}}.dump();
  // Uses the default threshold, unlike the tests above, which pass their own.
  const json read = readjson(body);
  EXPECT_EQ(read.at("params").at("contentChanges").at(0).at("text").get<std::string>(), text);
}

}  // namespace
}  // namespace brelt::lsp
