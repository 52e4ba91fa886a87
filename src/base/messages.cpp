#include "base/messages.hpp"

#include <cstdarg>

namespace brelt {

std::FILE* msgout = stdout;
std::FILE* errout = stderr;

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(msgout, format, args);
  va_end(args);
}

namespace {

// Standard output is buffered and standard error is not: what was said so far
// goes out first, so that one log of both shows the messages in order.
void beforeerr(std::FILE* stream) {
  if (stream == errout) std::fflush(msgout);
}

}  // namespace

void sayerr(const char* format, ...) {
  beforeerr(errout);
  va_list args;
  va_start(args, format);
  std::vfprintf(errout, format, args);
  va_end(args);
}

void puttext(std::FILE* stream, std::string_view text) {
  beforeerr(stream);
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace brelt
