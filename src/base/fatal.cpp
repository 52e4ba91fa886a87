#include "base/fatal.hpp"

#include "base/counters.hpp"
#include "base/messages.hpp"

namespace brelt {

void endrun(int status, bool dumpsymbols) { throw fatalexit{status, dumpsymbols}; }

void parseexit(const std::optional<std::string>& tokentext) {
  sayerr("\nerror: unexpected token:");
  puttext(errout, shown(tokentext));
  sayerr("\n");
  endrun(1, true);
}

int memfailure() {
  sayerr("\nerror: there was a failure allocating memory.\n");
  return 1;
}

void memexit() { endrun(memfailure()); }

}  // namespace brelt
