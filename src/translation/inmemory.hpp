#pragma once
// A translation that keeps everything in memory, as the language server, the
// web binding and the tests want it: the status, the script and its line
// map, and the messages as records. Nothing is printed, no file is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"

namespace brelt {

struct translation {
  int status = 0;                 ///< the exit status the command line would give
  std::string script;             ///< empty unless the status is 0
  std::vector<int32_t> lines;     ///< the source line of each script line (status 0)
  std::vector<storedmessage> messages;  ///< in the order they were said, notes with theirs
};

/// Translates source (translate() in translation/translate.hpp) with a line
/// map and every message kept as a record.
translation inmemory(std::string_view source);

}  // namespace brelt
