#pragma once
// The fatal exits. Each prints its messages and then unwinds to the driver by
// throwing fatalexit; the driver removes the unfinished output and returns the
// status. Nothing deep inside the translator calls std::exit.
#include <optional>
#include <string>

namespace brelt {

/// Thrown by every fatal exit; caught only by the driver (translate()).
struct fatalexit {
  int status;
};

/// "\nerror: unexpected token:%s" on errout, the symbol table dump on msgout,
/// then ends the run with status 1. Callers pass stackbuffer.
[[noreturn]] void parseexit(const std::optional<std::string>& tokentext);
/// "\nerror: there was a failure allocating memory." on errout; status 1.
[[noreturn]] void memexit();
/// The same message, giving the status instead of throwing: for the places
/// that catch std::bad_alloc and end the run themselves.
int memfailure();
/// Ends the run with the given status after the caller printed its message.
[[noreturn]] void endrun(int status);

/// 1 when a function named exactly "main" with return type void exists.
int checkforvoidmain();

}  // namespace brelt
