#pragma once
// The porting checks that watch the scan: each C construct that the
// language does not have and that a default run passes silently (or with a
// stray-character line only) gives a warning with its place, and a fix where
// the rewrite is mechanical. They run only when a check is on (-Wall); the
// scanner then hands every token, stray character and "#" line over.
#include <cstdint>

#include "base/messages.hpp"

namespace brelt {

/// Forgets what the previous run saw (at the start of a scan).
void checkbegin();
/// A token just produced, its lexeme [start, stop).
void checktoken(int32_t code, const char* start, const char* stop);
/// A stray character at p, just reported.
void checkstray(const char* p);
/// A "#" line beginning at p (the source ends at end).
void checkdirective(const char* p, const char* end);
/// The note on the first error of a run: names the construct outside the
/// language at the place the parse stopped, when it is one that is known.
void noteonerror(msg error);

}  // namespace brelt
