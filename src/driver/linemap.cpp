/*
 * Builds the JSON by hand and puts it to the writer piece by piece, in output order. writelinemap
 * supplies the fixed keys and leaves the two names to writejsonstring, which checks them as UTF-8,
 * and the numbers to writelinearray. None of them returns a status, so a caller learns of a failed
 * write only from the writer.
 */
#include "driver/linemap.hpp"

#include <charconv>

namespace brelt {

namespace {

// The length of the UTF-8 sequence that begins text, 0 when it is not one
// (a stray continuation byte, a cut-off, overlong or surrogate sequence).
std::size_t utf8length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so text must not be empty.
  const unsigned char first = byte(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (first < 0x80) return 1;
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    // E0 80 80 would be an overlong form, and ED A0 80 the surrogate U+D800.
    if (first == 0xe0) low = 0xa0;
    if (first == 0xed) high = 0x9f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    if (first == 0xf0) low = 0x90;
    if (first == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The size is tested first, so a cut-off sequence is never read past its end.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

}  // namespace

void writejsonstring(scriptwriter& out, std::string_view text) {
  constexpr char hex[] = "0123456789abcdef";
  out.put('"');
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    const std::size_t length = utf8length(text);
    if (c == '"' || c == '\\') {
      out.put('\\');
      out.put(static_cast<char>(c));
    } else if (c < 0x20) {
      const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.put(std::string_view(escape, sizeof escape));
    } else if (length == 0) {
      out.put("\xef\xbf\xbd");
      text.remove_prefix(1);
      // A length of 0 would never advance the shared step, so one byte is dropped here.
      continue;
    } else {
      out.put(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out.put('"');
}

void writelinearray(scriptwriter& out, const std::vector<int32_t>& lines) {
  out.put('[');
  for (std::size_t i = 0; i < lines.size(); ++i) {
    char digits[32];  // generous: the bounds warning cannot see that 12 will do
    char* at = digits;
    if (i > 0) *at++ = ',';
    at = std::to_chars(at, digits + sizeof digits, lines[i]).ptr;
    out.put(std::string_view(digits, static_cast<std::size_t>(at - digits)));
  }
  out.put(']');
}

void writelinemap(scriptwriter& out, std::string_view source, std::string_view script,
                  const std::vector<int32_t>& lines) {
  out.put("{\"version\":1,\"source\":");
  writejsonstring(out, source);
  out.put(",\"script\":");
  writejsonstring(out, script);
  out.put(",\"lines\":");
  writelinearray(out, lines);
  out.put("}\n");
}

}  // namespace brelt
