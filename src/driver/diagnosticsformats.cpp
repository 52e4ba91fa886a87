#include "driver/diagnosticsformats.hpp"

#include <nlohmann/json.hpp>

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
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      name += c;
    } else {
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

// Insertion order, so that every object reads file, line, severity, ...
using json = nlohmann::ordered_json;

json jsonobject(const storedmessage& message, std::string_view file) {
  const bool located = message.line > 0;
  json object;
  object["file"] = located && !file.empty() ? json(file) : json(nullptr);
  object["line"] = located ? json(message.line) : json(nullptr);
  object["column"] = located && message.column > 0 ? json(message.column) : json(nullptr);
  object["endColumn"] = located && message.endcolumn > 0 ? json(message.endcolumn) : json(nullptr);
  object["severity"] = nameof(message.level);
  object["code"] = codeof(message.code);
  object["message"] = oneline(message.record());
  json fixes = json::array();
  if (message.fix) {
    const storedfix& fix = *message.fix;
    fixes.push_back({{"line", fix.line},
                     {"column", fix.column},
                     {"endLine", fix.endline},
                     {"endColumn", fix.endcolumn},
                     {"replacement", fix.text}});
  }
  object["fixes"] = std::move(fixes);
  return object;
}

}  // namespace

std::string jsonline(const storedmessage& message, std::string_view file) {
  json object = jsonobject(message, file);
  json notes = json::array();
  for (const storedmessage& note : message.notes) notes.push_back(jsonobject(note, file));
  object["notes"] = std::move(notes);
  // The texts are the source's bytes, which need not be UTF-8.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string jsonstatus(int status) { return json{{"status", status}}.dump(); }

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
  if (waiting_.messages().size() > 1) write(waiting_.takefirst());
}

void formattedsink::write(const storedmessage& message) {
  const std::string line = jsonline(message, file_) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream_);
}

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
