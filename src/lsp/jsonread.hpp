#pragma once
// A message's JSON read with its long strings (a document's text, sent whole
// with every open and change) decoded a run at a time: the JSON library
// lexes a string a character at a time, which was half of a 10 MB change.
// The long strings are found and decoded first, the rest of the message is
// parsed by the library with each of them left empty, and they are moved
// into the value where they stood.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brelt::lsp {

/// From this many bytes of JSON on, a string is decoded in runs.
inline constexpr std::size_t longstring = 4096;

/// The value of body, exactly as nlohmann::json::parse(body, nullptr, false)
/// gives it: a discarded value when body is not JSON. Strings of longfrom
/// bytes or more (as written in body) are decoded in runs; tests pass 0.
/// Throws std::bad_alloc.
nlohmann::json readjson(std::string_view body, std::size_t longfrom = longstring);

}  // namespace brelt::lsp
