#pragma once
// One run of brelt on files: the source opened and read, the output opened
// before the translation (so that an output that cannot be written is
// refused first), the translation, and the commit. main() wraps it with the
// process set-up; the driver fuzzer calls it in-process.
#include "driver/commandline.hpp"

namespace brelt {

/// Translates the source the request names into its output and returns the
/// exit status; the output changes only with status 0. For a request of
/// kind translate. With endatcommit the process ends with status 0 right as
/// the output changes (the messages written out before), as brelt itself
/// does; otherwise the run returns.
/// The sink of the messages' format, when one is installed, gives out what
/// it holds before the output changes.
int translatefile(const request& command, bool endatcommit = false, formattedsink* sink = nullptr);

/// Whether a message could not be written (standard output or error full or
/// closed): both streams are flushed, and each remembers a failed write.
bool messageslost();

}  // namespace brelt
