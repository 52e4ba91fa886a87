#include "driver/fatal.hpp"

#include "diagnostics/dumps.hpp"
#include "diagnostics/messages.hpp"
#include "model/tree.hpp"

namespace brelt {

void endrun(int status) { throw fatalexit{status}; }

void parseexit(const std::optional<std::string>& tokentext) {
  // A run can only fail on a token, so the text is always there; the
  // "(null)" is what a C library prints for a missing string.
  sayerr("\nerror: unexpected token:");
  puttext(errout, tokentext ? std::string_view(*tokentext) : std::string_view("(null)"));
  sayerr("\n");
  printsymboltable();
  endrun(1);
}

int memfailure() {
  sayerr("\nerror: there was a failure allocating memory.\n");
  return 1;
}

void memexit() { endrun(memfailure()); }

int checkforvoidmain() {
  for (int32_t i = 1; i < nooffuncs; ++i) {
    const treenode& scope = *root[i];
    if (scope.returntype == VOIDCODE && scope.name && *scope.name == "main") return 1;
  }
  return 0;
}

}  // namespace brelt
