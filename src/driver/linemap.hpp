#pragma once
// The line map as a file: which source line each line of the script came
// from, as one JSON object
//
//   {"version":1,"source":"prog.c","script":"prog.qsc","lines":[1,2,4,...]}
//
// where lines holds one source line number (from 1) per script line, in
// script order. The translation produces the numbers (scriptwriter::origins);
// this only presents them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "emitter/emitter.hpp"

namespace brelt {

/// Writes the map of a script to out: source and script are the names the
/// run used ("-" for standard input), lines one source line per script line.
void writelinemap(scriptwriter& out, std::string_view source, std::string_view script,
                  const std::vector<int32_t>& lines);
/// The JSON array of the line numbers alone: "[1,2,4]".
void writelinearray(scriptwriter& out, const std::vector<int32_t>& lines);
/// text as a JSON string, quotes included. Bytes that are not UTF-8 (a file
/// name may hold any) become U+FFFD, so the file stays valid JSON.
void writejsonstring(scriptwriter& out, std::string_view text);

}  // namespace brelt
