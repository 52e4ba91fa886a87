#include "base/messages.hpp"

#include <charconv>

namespace brelt {

std::FILE* msgout = stdout;
std::FILE* errout = stderr;

namespace {

void write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

void print(msg m, std::initializer_list<messagearg> args) {
  const messageformat& row = formatof(m);
  std::FILE* const stream = row.toerr ? errout : msgout;
  // Standard output is buffered and standard error is not: what was said so
  // far goes out first.
  if (row.toerr) std::fflush(msgout);
  std::string_view format = row.format;
  const messagearg* arg = args.begin();
  for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
    write(stream, format.substr(0, at));
    if (arg->isnumber) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, arg->number).ptr;
      write(stream, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else {
      write(stream, arg->text);
    }
    ++arg;
    format.remove_prefix(at + 2);
  }
  write(stream, format);
}

}  // namespace brelt
