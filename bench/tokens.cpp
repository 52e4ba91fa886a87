// Counts the tokens the scanner hands the parser, for the instructions per
// token that bench/pertoken reports:
//
//   tokens SOURCE...
//
// prints one line per source, its token count and its path. The count is
// that of a translation of the source: the parser takes every token the
// scanner returns exactly once, a peeked one included, and a source that
// translates reads to its end.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "base/messages.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tokens SOURCE...\n");
    return 2;
  }
  // A stray character's report is the translation's business, not the count's.
  std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) brelt::msgout = sink;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "tokens: cannot read %s\n", argv[i]);
      return 1;
    }
    const std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    brelt::killtree();
    brelt::setupparsetree();
    brelt::scanbegin(source);
    std::int64_t count = 0;
    while (brelt::yylex() != brelt::ENDOFINPUT) ++count;
    std::printf("%lld %s\n", static_cast<long long>(count), argv[i]);
  }
  brelt::killtree();
  return 0;
}
