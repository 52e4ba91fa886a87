#include "driver/linemap.hpp"

#include <charconv>

#include "base/shortcopy.hpp"

#include "driver/jsonstring.hpp"

namespace brelt {

void writelinearray(scriptwriter& out, const std::vector<int32_t>& lines) {
  // Made a block at a time, not a put per number; and most numbers are the
  // one before or one more, so the digits of the last are kept and counted
  // up in place where no carry is needed (the array's instructions on tiny
  // 10 MB: 55.7 million with a put per number, 45.0 in blocks, 31.4 counted
  // up; bench/DEVICES.md).
  char block[1 << 14];
  constexpr std::size_t widest = 16;  // a comma and any int32_t
  char* at = block;
  *at++ = '[';
  char last[32];  // generous: the bounds warning cannot see that 11 will do
  std::size_t width = 0;
  int32_t previous = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int32_t number = lines[i];
    if (i == 0 || number != previous) {
      if (i > 0 && number == previous + 1 && last[width - 1] != '9' && previous >= 0) {
        ++last[width - 1];
      } else {
        width = static_cast<std::size_t>(std::to_chars(last, last + sizeof last, number).ptr - last);
      }
      previous = number;
    }
    if (static_cast<std::size_t>(block + sizeof block - at) < widest) {
      out.put(std::string_view(block, static_cast<std::size_t>(at - block)));
      at = block;
    }
    if (i > 0) *at++ = ',';
    copyshort(at, last, width);
    at += width;
  }
  *at++ = ']';
  out.put(std::string_view(block, static_cast<std::size_t>(at - block)));
}

void writelinemap(scriptwriter& out, std::string_view source, std::string_view script,
                  const scriptidentity& described, const std::vector<int32_t>& lines) {
  out.put("{\"version\":1,\"source\":");
  out.put(jsonstring(source));
  out.put(",\"script\":");
  out.put(jsonstring(script));
  out.put(",\"scriptsize\":");
  out.put(std::to_string(described.size));
  out.put(",\"scriptsha256\":\"");
  out.put(described.sha256);
  out.put("\",\"lines\":");
  writelinearray(out, lines);
  out.put("}\n");
}

}  // namespace brelt
