#pragma once
// One whole translation in-process: from the source text to the script, with
// every fatal exit turned into a returned status. main() wraps it with the
// file handling; the tests and the fuzzer call it directly.
#include <string_view>

#include "emitter/emitter.hpp"

namespace brelt {

/// 1 when a function named exactly "main" with return type void exists.
int checkforvoidmain();
/// Sets every global of every subsystem back to its start value.
void resetstate();
/// Where a translation writes each function as soon as it is complete, so
/// that the model need not hold every statement until the end. The script
/// begins with the variables, which may be declared after any function, so
/// the functions wait here and are appended to out at the end.
struct spools {
  scriptwriter& functions;  ///< every function but main, in order
  scriptwriter& main;       ///< the main block
};

/// Translates source into out and returns the exit status (0, 1 or 2).
/// Messages go to the installed sink as records that carry the scanner's
/// line (base/records.hpp), by default printed on msgout and errout. The script in out is complete only when
/// the status is 0. With keepmodel the model of the run is left in place
/// (still reachable, released by the next run or resetstate) for a caller
/// that is about to end the process anyway; its finished functions have no
/// commands when early was given. A write error in a spool shows as a failed
/// out. When out keeps origins (scriptwriter::keeporigins), so do the
/// spools, and out ends with the source line of every script line.
int translate(std::string_view source, scriptwriter& out, bool keepmodel = false,
              const spools* early = nullptr);

}  // namespace brelt
