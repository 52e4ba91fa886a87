#pragma once
// The formats in which the command line gives its messages
// (--diagnostics-format): brelt's own, one GNU line per message, or JSON
// Lines. The GNU and JSON formats put every message on one stream (standard
// error), so that standard output carries nothing but what was asked for.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/records.hpp"

namespace brelt {

enum class diagnosticsformat { brelt, gnu, json };

/// The format a --diagnostics-format value names ("brelt", "gnu", "json");
/// none for any other text.
std::optional<diagnosticsformat> diagnosticsformatnamed(std::string_view name);

/// A message as one GNU line, newline included: "FILE:LINE: SEVERITY: TEXT",
/// or "brelt: SEVERITY: TEXT" for a message without a line; TEXT is
/// oneline(record).
std::string gnuline(const messagerecord& record, std::string_view file);

/// A message and its notes as one JSON object on one line, without the
/// newline: {"file", "line", "severity", "code", "message", "notes"}, where
/// file and line are null for a message without a line (file also for an
/// empty name), message is oneline(), and notes holds the notes as objects
/// of the same fields without notes. The text is always valid JSON: control
/// characters are escaped (\n, \t, \u0000, ...), and each maximal part of
/// a sequence that is not valid UTF-8 becomes U+FFFD.
std::string jsonline(const storedmessage& message, std::string_view file);
/// The same, appended to out.
void appendjsonline(std::string& out, const storedmessage& message, std::string_view file);
/// The last object of a JSON Lines log: {"status":N}.
std::string jsonstatus(int status);

/// The sink of a command-line run: brelt's format prints each record as it
/// always has; gnu writes each record as a GNU line to the stream as it
/// comes; json holds each message until the next one (its notes come in
/// between) and then writes its line. finish() ends the log.
class formattedsink final : public messagesink {
 public:
  /// file: the source as the messages name it ("<stdin>" for standard input).
  formattedsink(diagnosticsformat format, std::string file, std::FILE* stream);
  void take(const messagerecord& record) override;
  /// Writes the message that waits and, in json, the status object.
  void finish(int status);
  /// Writes the message that waits for its notes: for a caller that knows
  /// no more notes follow (the translation is over) and wants the messages
  /// out before the output changes.
  void writewaiting();

 private:
  void write(const storedmessage& message);
  diagnosticsformat format_;
  std::string file_;
  std::FILE* stream_;
  messagelist waiting_;  // json: the message whose notes may follow
  std::string line_;     // json: the line being made, its memory kept
};

}  // namespace brelt
