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

void sayerr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(errout, format, args);
  va_end(args);
}

void puttext(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace brelt
