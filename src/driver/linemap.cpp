#include "driver/linemap.hpp"

#include <charconv>

#include "driver/jsonstring.hpp"

namespace brelt {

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
