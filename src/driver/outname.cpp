/*
 * Builds the default output name from the source path's text alone.
 */
#include "driver/outname.hpp"

namespace brelt {

std::string getoutfilename(std::string_view source) {
  const std::size_t slash = source.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  // Starting at base spares dots in folders: dir.c/a.cc gives dir.c/a.qsc.
  const std::size_t dotc = source.find(".c", base);
  std::string name(source.substr(0, dotc));
  name += ".qsc";
  return name;
}

}  // namespace brelt
