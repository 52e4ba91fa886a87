#pragma once
// The line map as a file: which source line each line of the script came
// from, and which script it describes, as one JSON object
//
//   {"version":1,"source":"prog.c","script":"prog.qsc","scriptsize":61,
//    "scriptsha256":"0b1f...","lines":[1,2,4,...]}
//
// (on one line) where lines holds one source line number (from 1) per script
// line, in script order, and scriptsize and scriptsha256 are the size and
// SHA-256 digest of the script the map was written with, so that a reader
// can tell an old map beside a new script. The translation produces the
// numbers (scriptwriter::origins); this only presents them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emitter/emitter.hpp"

namespace brelt {

/// What a map says of its script: its size in bytes and its SHA-256 digest
/// (64 lowercase hexadecimal digits).
struct scriptidentity {
  uint64_t size = 0;
  std::string sha256;
};

/// Writes the map of a script to out: source and script are the names the
/// run used ("-" for standard input), lines one source line per script line.
void writelinemap(scriptwriter& out, std::string_view source, std::string_view script,
                  const scriptidentity& described, const std::vector<int32_t>& lines);
/// The JSON array of the line numbers alone: "[1,2,4]".
void writelinearray(scriptwriter& out, const std::vector<int32_t>& lines);

}  // namespace brelt
