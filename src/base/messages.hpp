#pragma once
// Where the translator's messages go. Warnings, diagnostics and error reports
// go to msgout (standard output), the few fatal messages to errout (standard
// error). Both are plain FILE pointers so that a test or the fuzzer can point
// them somewhere else for an in-process run.
#include <cstdio>
#include <string_view>

namespace brelt {

extern std::FILE* msgout;  ///< standard output unless redirected
extern std::FILE* errout;  ///< standard error unless redirected

/// printf-style write to msgout.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// printf-style write to errout, after flushing what msgout holds.
void sayerr(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes text byte for byte (NUL bytes included) to a stream (after
/// flushing msgout when the stream is errout).
void puttext(std::FILE* stream, std::string_view text);

}  // namespace brelt
