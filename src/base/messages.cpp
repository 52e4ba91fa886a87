#include "base/messages.hpp"

#include <charconv>

#include "base/linecount.hpp"
#include "base/records.hpp"
#include "base/warnings.hpp"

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

int64_t warningsprinted = 0;
int64_t warningsskipped = 0;
bool skippingnotes = false;  // the message before was a warning not printed
int32_t promoted = 0;        // warnings said as errors (-Werror)

// Whether the bound lets this message through; counts the warnings.
bool passesbound(msg m, severity level) {
  if (level == severity::note) return !skippingnotes;
  skippingnotes = false;
  if (level != severity::warning || m == msg::warningsnotprinted) return true;
  if (maxwarnings > 0 && warningsprinted >= maxwarnings) {
    ++warningsskipped;
    skippingnotes = true;
    return false;
  }
  ++warningsprinted;
  return true;
}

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

int64_t maxwarnings = defaultmaxwarnings;

void resetwarningcount() {
  warningsprinted = 0;
  warningsskipped = 0;
  skippingnotes = false;
  promoted = 0;
}

int32_t warningsaserrors() { return warnings.errors() && warningsskipped > 0 ? promoted + 1 : promoted; }

int64_t warningsnotprinted() { return warningsskipped; }

bool warningsfull() { return maxwarnings > 0 && warningsprinted >= maxwarnings; }

void skipwarnings(int64_t n) {
  if (n <= 0) return;
  warningsskipped += n;
  skippingnotes = true;
}

void saywarningsnotprinted() {
  if (warningsskipped == 0) return;
  const bool before = lineknown;
  lineknown = false;  // about the whole run, not a line of it
  say(msg::warningsnotprinted, warningsskipped, maxwarnings);
  lineknown = before;
}

namespace {

// Puts the text together and hands the record on, at place (line 0: the
// scanner's place when a translation runs, else none).
void sayrecord(msg m, std::initializer_list<messagearg> args, sourceplace place, const sourcefix* fix) {
  const messageformat& row = formatof(m);
  if (!warnings.on(m)) {  // turned off, or a porting check not asked for
    if (row.level != severity::note) skippingnotes = true;
    return;
  }
  if (!passesbound(m, row.level)) return;
  severity level = row.level;
  if (level == severity::warning && warnings.errors() && m != msg::warningsnotprinted) {
    level = severity::error;
    ++promoted;
  }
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
  if (!lineknown) {
    place = {};
  } else if (place.line == 0) {
    // A note of the table (a dump line, the last token) has its line only.
    place = placenow != nullptr && row.level != severity::note ? placenow() : sourceplace{linecount, 0, 0};
  }
  sink->take({m, level, place.line, text, row.toerr, place.column, place.endcolumn, fix});
  if (row.level == severity::error && lineknown && noteerror != nullptr) noteerror(m);
}

}  // namespace

void print(msg m, std::initializer_list<messagearg> args) { sayrecord(m, args, {}, nullptr); }

void printat(const sourceplace& place, const sourcefix* fix, msg m, std::initializer_list<messagearg> args) {
  sayrecord(m, args, place, fix);
}

sourceplace (*placenow)() = nullptr;
void (*noteerror)(msg) = nullptr;

messagesinkscope::messagesinkscope(messagesink& chosen) : before_(sink) { sink = &chosen; }
messagesinkscope::~messagesinkscope() { sink = before_; }

messagelinescope::messagelinescope() : before_(lineknown) { lineknown = true; }
messagelinescope::~messagelinescope() { lineknown = before_; }

}  // namespace brelt
