#pragma once
// A translation that keeps everything in memory, as the language server, the
// web binding and the tests want it: the status, the script and its line
// map, and the messages as records. Nothing is printed, no file is written.
#include <cstddef>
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
  std::size_t dropped = 0;              ///< how many messages came after the first keep
};

/// Translates source (translate() in translation/translate.hpp) with a line
/// map and the first keep messages kept as records. Running out of memory is
/// a status of 1 with the memory-failure message, never an exception.
translation inmemory(std::string_view source, std::size_t keep = SIZE_MAX);

}  // namespace brelt
