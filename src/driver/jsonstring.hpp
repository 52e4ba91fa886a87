#pragma once
// The one rule for a text as a JSON string, for the records of the json
// diagnostics format and the line map alike: the JSON library's escapes
// (\", \\, \n, \t, \u0000, ...), and every byte that is not part of valid
// UTF-8 replaced by U+FFFD, one for each longest piece that begins a
// sequence but cannot be completed (so "a\xe2\x82" gives one, "\xff\xfe"
// two). A file name or a source may hold any bytes; the result is always
// valid JSON in UTF-8.
#include <string>
#include <string_view>

namespace brelt {

/// text as a JSON string, quotes included.
std::string jsonstring(std::string_view text);
/// The same, appended to out.
void appendjsonstring(std::string& out, std::string_view text);

}  // namespace brelt
