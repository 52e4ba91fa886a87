/*
 * Turns fatal errors into a printed message followed by a fatalexit throw.
 */
#include "base/fatal.hpp"

#include "base/lasttoken.hpp"
#include "base/messages.hpp"

namespace brelt {

void endrun(int status, bool dumpsymbols) { throw fatalexit{status, dumpsymbols}; }

void parseexit(const std::optional<std::string>& tokentext) {
  say(msg::unexpectedtoken, shown(tokentext));
  endrun(1, true);
}

int memfailure() {
  say(msg::outofmemory);
  return 1;
}

// The argument is evaluated first, so the message precedes the throw.
void memexit() { endrun(memfailure()); }

}  // namespace brelt
