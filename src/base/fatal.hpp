#pragma once
// The fatal exits. Each prints its message and then unwinds to translate()
// (translation/translate.hpp) by throwing fatalexit, which prints the symbol
// table dump when the exit asks for it and returns the status; the driver
// then leaves the output as it was. Nothing
// deep inside the translator calls std::exit.
#include <optional>
#include <string>

namespace brelt {

/// Thrown by every fatal exit; caught only by translate().
struct fatalexit {
  int status;
  /// The symbol table dump follows the message (a parse error, a name
  /// declared twice).
  bool dumpsymbols = false;
};

/// "\nerror: unexpected token:%s" on errout, then ends the run with status 1
/// and the symbol table dump. Callers pass stackbuffer.
[[noreturn]] void parseexit(const std::optional<std::string>& tokentext);
/// "\nerror: there was a failure allocating memory." on errout; status 1.
[[noreturn]] void memexit();
/// The same message, giving the status instead of throwing: for the places
/// that catch std::bad_alloc and end the run themselves.
int memfailure();
/// Ends the run with the given status after the caller printed its message.
[[noreturn]] void endrun(int status, bool dumpsymbols = false);

}  // namespace brelt
