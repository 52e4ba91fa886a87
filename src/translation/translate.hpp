#pragma once
// One whole translation in-process: from the source text to the script, with
// every fatal exit turned into a returned status. The driver wraps it with
// the files (driver/run.hpp); a front end that keeps everything in memory
// calls inmemory (translation/inmemory.hpp).
#include <string_view>

#include "emitter/emitter.hpp"
#include "translation/spool.hpp"

namespace brelt {

/// 1 when a function named exactly "main" with return type void exists.
int checkforvoidmain();
/// Sets every global of every subsystem back to its start value.
void resetstate();
/// Translates source into out and returns the exit status (0, 1 or 2).
/// Messages go to the installed sink as records that carry the scanner's
/// line (base/records.hpp), by default printed on msgout and errout. The
/// script in out is complete only when the status is 0. With keepmodel the model of the run is left in place
/// (still reachable, released by the next run or resetstate) for a caller
/// that is about to end the process anyway; its finished functions have no
/// commands when early was given: they went to that spool as soon as each
/// was complete. A write error in the spool shows as a failed out. When out
/// keeps origins (scriptwriter::keeporigins), so does the spool, and out
/// ends with the source line of every script line.
int translate(std::string_view source, scriptwriter& out, bool keepmodel = false,
              spool* early = nullptr);

}  // namespace brelt
