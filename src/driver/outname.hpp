#pragma once
// The output's name when no -o gives one: derived from the source's.
#include <string>
#include <string_view>

namespace brelt {

/// The source path with everything from the first ".c" of its file-name part
/// on replaced by ".qsc", or ".qsc" appended when that part has no ".c".
std::string getoutfilename(std::string_view source);

}  // namespace brelt
