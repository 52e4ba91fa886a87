#pragma once
// One document's translation, in memory, as the language server keeps it:
// the status, the script and its line map, and the messages as records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"

namespace brelt::lsp {

struct translation {
  int status = 0;                 ///< the exit status the command line would give
  std::string script;             ///< empty unless the status is 0
  std::vector<int32_t> lines;     ///< the source line of each script line (status 0)
  std::vector<storedmessage> messages;
};

/// Translates source; nothing is printed, no file is written.
translation translatetext(std::string_view source);

}  // namespace brelt::lsp
