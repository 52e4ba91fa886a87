/*
 * Turns messages into text in the format chosen: brelt's own print, GNU lines or JSON Lines. A
 * JSON object holds its message's notes, so formattedsink keeps each message in waiting_ until the
 * next one arrives, or until writewaiting() or finish() sends it out; the other two formats are
 * written at once. The append functions add to a string given them, which lets one buffer serve
 * message after message. finish() comes last, since the status object ends the log.
 */
#include "driver/diagnosticsformats.hpp"

#include <charconv>

#include "driver/jsonstring.hpp"

namespace brelt {

std::optional<diagnosticsformat> diagnosticsformatnamed(std::string_view name) {
  if (name == "brelt") return diagnosticsformat::brelt;
  if (name == "gnu") return diagnosticsformat::gnu;
  if (name == "json") return diagnosticsformat::json;
  return std::nullopt;
}

namespace {

// A file name as a gnu line gives it: every control character (a line
// break, an escape that a terminal would obey) as a backslash and three
// octal digits, so that each record stays one line and shows as it is.
std::string gnuname(std::string_view file) {
  std::string name;
  for (const char c : file) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative and, without this cast, be
    // escaped like a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      name += c;
    } else {
      // The digits are the byte's top two, middle three and low three bits: 0x1b gives \033.
      const char escape[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7))};
      name.append(escape, sizeof escape);
    }
  }
  return name;
}

}  // namespace

std::string gnuline(const messagerecord& record, std::string_view file) {
  std::string line = record.line > 0 ? gnuname(file) + ":" + std::to_string(record.line) : "brelt";
  if (record.line > 0 && record.column > 0) line.append(":").append(std::to_string(record.column));
  line.append(": ").append(nameof(record.level)).append(": ").append(oneline(record)).append("\n");
  return line;
}

namespace {

void appendnumber(std::string& out, int32_t number) {
  // The longest int32_t, -2147483648, has 11 characters, so to_chars() has room for any value and
  // its error code is not read.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A number, or null where it is not above 0.
void appendpositive(std::string& out, bool known, int32_t number) {
  // A message without a line gets null columns too, even if they are set.
  if (known && number > 0) {
    appendnumber(out, number);
  } else {
    out.append("null");
  }
}

// One message as a JSON object without its closing brace (the notes go
// there): file, line, column, endColumn, severity, code, message, fixes.
void appendobject(std::string& out, const storedmessage& message, std::string_view file) {
  const bool located = message.line > 0;
  out.append("{\"file\":");
  if (located && !file.empty()) {
    appendjsonstring(out, file);
  } else {
    out.append("null");
  }
  out.append(",\"line\":");
  appendpositive(out, located, message.line);
  out.append(",\"column\":");
  appendpositive(out, located, message.column);
  out.append(",\"endColumn\":");
  appendpositive(out, located, message.endcolumn);
  out.append(",\"severity\":\"").append(nameof(message.level));
  out.append("\",\"code\":\"").append(codeof(message.code)).append("\",\"message\":");
  appendjsonstring(out, oneline(message.record()));
  out.append(",\"fixes\":[");
  // The array holds one fix or none; its numbers are written as they are, without the null of
  // appendpositive().
  if (message.fix) {
    const storedfix& fix = *message.fix;
    out.append("{\"line\":");
    appendnumber(out, fix.line);
    out.append(",\"column\":");
    appendnumber(out, fix.column);
    out.append(",\"endLine\":");
    appendnumber(out, fix.endline);
    out.append(",\"endColumn\":");
    appendnumber(out, fix.endcolumn);
    out.append(",\"replacement\":");
    appendjsonstring(out, fix.text);
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace

void appendjsonline(std::string& out, const storedmessage& message, std::string_view file) {
  appendobject(out, message, file);
  out.append(",\"notes\":[");
  // A note is written without any notes of its own, so its object is closed right here.
  for (std::size_t i = 0; i < message.notes.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendobject(out, message.notes[i], file);
    out.push_back('}');
  }
  out.append("]}");
}

std::string jsonline(const storedmessage& message, std::string_view file) {
  std::string line;
  appendjsonline(line, message, file);
  return line;
}

std::string jsonstatus(int status) {
  std::string line = "{\"status\":";
  line.append(std::to_string(status)).push_back('}');
  return line;
}

formattedsink::formattedsink(diagnosticsformat format, std::string file, std::FILE* stream)
    : format_(format), file_(std::move(file)), stream_(stream) {}

void formattedsink::take(const messagerecord& record) {
  switch (format_) {
    case diagnosticsformat::brelt:
      printmessage(record);
      return;
    case diagnosticsformat::gnu: {
      const std::string line = gnuline(record, file_);
      std::fwrite(line.data(), 1, line.size(), stream_);
      return;
    }
    case diagnosticsformat::json:
      break;
  }
  waiting_.take(record);
  // A second message shows that the first has all its notes. After this write only the newest is
  // left waiting.
  if (waiting_.messages().size() > 1) write(waiting_.takefirst());
}

void formattedsink::write(const storedmessage& message) {
  line_.clear();
  appendjsonline(line_, message, file_);
  line_.push_back('\n');
  std::fwrite(line_.data(), 1, line_.size(), stream_);
}

// take() fills waiting_ only in json, so for the other formats this does nothing.
void formattedsink::writewaiting() {
  while (!waiting_.messages().empty()) write(waiting_.takefirst());
}

void formattedsink::finish(int status) {
  if (format_ != diagnosticsformat::json) return;
  writewaiting();
  const std::string line = jsonstatus(status) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream_);
}

}  // namespace brelt
