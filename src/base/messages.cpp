#include "base/messages.hpp"

#include <charconv>

#include "base/linecount.hpp"
#include "base/records.hpp"

namespace brelt {

std::FILE* msgout = stdout;
std::FILE* errout = stderr;

namespace {

void write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

class defaultprinter final : public messagesink {
 public:
  void take(const messagerecord& record) override { printmessage(record); }
};
defaultprinter printer;
messagesink* sink = &printer;
bool lineknown = false;

// The text of the message being said. It only grows, and it starts with
// room for every short message, so that the memory-failure message itself
// needs no fresh memory.
std::string& saidtext() {
  static std::string text = [] {
    std::string reserved;
    reserved.reserve(256);
    return reserved;
  }();
  return text;
}

}  // namespace

void printmessage(const messagerecord& record) {
  // Standard output is buffered and standard error is not: what was said so
  // far goes out first.
  if (record.toerr) std::fflush(msgout);
  write(record.toerr ? errout : msgout, record.text);
}

void print(msg m, std::initializer_list<messagearg> args) {
  const messageformat& row = formatof(m);
  std::string& text = saidtext();
  text.clear();
  std::string_view format = row.format;
  const messagearg* arg = args.begin();
  for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%')) {
    text.append(format.substr(0, at));
    if (arg->isnumber) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, arg->number).ptr;
      text.append(digits, static_cast<std::size_t>(end - digits));
    } else {
      text.append(arg->text);
    }
    ++arg;
    format.remove_prefix(at + 2);
  }
  text.append(format);
  sink->take({m, row.level, lineknown ? linecount : 0, text, row.toerr});
}

messagesinkscope::messagesinkscope(messagesink& chosen) : before_(sink) { sink = &chosen; }
messagesinkscope::~messagesinkscope() { sink = before_; }

messagelinescope::messagelinescope() : before_(lineknown) { lineknown = true; }
messagelinescope::~messagelinescope() { lineknown = before_; }

}  // namespace brelt
