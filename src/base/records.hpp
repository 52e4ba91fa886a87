#pragma once
// Messages as records, for the front ends. Every message the translator says
// becomes one messagerecord, handed to the sink that is installed. The
// default sink prints brelt's own format (each text on msgout or errout); a
// front end that wants the messages as data (the diagnostics formats of the
// command line, the language server, the web binding) installs its own for
// as long as a messagesinkscope lives.
//
// The records of one translation (translation/translate.hpp; inmemory in
// translation/inmemory.hpp does this and keeps the script too):
//
//   brelt::messagelist found;                  // or a messagesink of your own
//   int status;
//   {
//     brelt::messagesinkscope use(found);      // nothing is printed meanwhile
//     brelt::scriptwriter script;              // no descriptor: stays in memory
//     status = brelt::translate(source, script);
//   }
//   for (const brelt::storedmessage& m : found.messages())
//     ... m.line, m.level, brelt::codeof(m.code), brelt::oneline(m.record()), m.notes
//
// Records arrive in the order the messages are said, each exactly once, on
// the thread that translates (the translator's state is global: one
// translation at a time). Nothing here costs anything while no message is
// said.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.hpp"

namespace brelt {

/// One message as the translator said it.
struct messagerecord {
  msg code;        ///< the row of the message table; codeof(code) is its stable name
  severity level;  ///< the row's severity
  /// The line the scanner had reached (which every message naming a line
  /// names). The parser notices most faults on the token after them, so
  /// this can be a line after the faulty one. 0 for a message said outside a
  /// translation (the command line, the files): it has no line.
  int32_t line;
  /// Exactly the bytes brelt's own format prints, newlines included. Valid
  /// only during messagesink::take.
  std::string_view text;
  bool toerr;  ///< brelt's own format puts it on standard error, else standard output
  /// Where on its line it was found, counted in bytes from 1, and the column
  /// just after its end; 0 when not known (and always for a message without
  /// a line). A message said from the scanner's place has the column of the
  /// token the scanner produced last, when that token lies on the line.
  int32_t column = 0;
  int32_t endcolumn = 0;
  /// The mechanical fix a porting check offers, or null. Valid only during
  /// messagesink::take.
  const sourcefix* fix = nullptr;
};

/// The message's name in the table ("declarationpointless"): its code.
constexpr std::string_view codeof(msg m) { return formatof(m).code; }
/// "error", "warning" or "note".
std::string_view nameof(severity level);

/// The text of a record on one line, for the formats that give one message
/// per line: without the newlines around it, without the line number (and
/// column) it starts with ("5: ", "5:3: ") and without a leading severity
/// word that repeats the record's ("error: ", "WARNING: ", "warning: ",
/// "note: "); each run of newlines inside becomes one space. Other bytes
/// stay as they are.
std::string oneline(const messagerecord& record);

/// Where records go. take() gets each record once, in order; it may throw
/// std::bad_alloc, which ends a translation as a memory failure does.
class messagesink {
 public:
  virtual void take(const messagerecord& record) = 0;

 protected:
  ~messagesink() = default;
};

/// brelt's own format: the text on errout or msgout. Before anything goes to
/// errout, msgout is flushed, so that a log of both streams shows the
/// messages in the order they were said.
void printmessage(const messagerecord& record);

/// While alive, every message goes to the given sink instead of the one
/// before it (at first the default printer), which it gives back when it
/// ends. Scopes nest.
class messagesinkscope {
 public:
  explicit messagesinkscope(messagesink& sink);
  ~messagesinkscope();
  messagesinkscope(const messagesinkscope&) = delete;
  messagesinkscope& operator=(const messagesinkscope&) = delete;

 private:
  messagesink* before_;
};

/// While alive, records carry the scanner's line (linecount); outside every
/// such scope their line is 0. translate() holds one for its whole run.
class messagelinescope {
 public:
  messagelinescope();
  ~messagelinescope();
  messagelinescope(const messagelinescope&) = delete;
  messagelinescope& operator=(const messagelinescope&) = delete;

 private:
  bool before_;
};

/// A fix that owns its text.
struct storedfix : fixrange {
  std::string text;
  /// The fix as a record carries it; valid while this one is unchanged.
  const sourcefix& view() const {
    shown_ = {*this, text};
    return shown_;
  }

 private:
  mutable sourcefix shown_;
};

/// A record that owns its text, with the notes that followed it.
struct storedmessage {
  msg code;
  severity level;
  int32_t line;
  std::string text;  ///< as messagerecord::text
  bool toerr;
  /// The notes said right after this message (a note with no message
  /// before it is stored as a message of its own, with no notes).
  std::vector<storedmessage> notes;
  int32_t column = 0;     ///< as messagerecord::column
  int32_t endcolumn = 0;  ///< as messagerecord::endcolumn
  std::optional<storedfix> fix = std::nullopt;

  /// A stored copy of record, with no notes.
  static storedmessage of(const messagerecord& record);
  /// The record this was made from (its text and fix are this one's).
  messagerecord record() const;
};

/// A sink that keeps the records, each note with the message before it: all
/// of them, or the first keep messages (with their notes) and a count of the
/// rest, so that a source giving a message per byte costs no more. The count
/// of the warnings the bound left unsaid is kept whatever keep is.
class messagelist : public messagesink {
 public:
  explicit messagelist(std::size_t keep = SIZE_MAX) : keep_(keep) {}
  void take(const messagerecord& record) override;
  const std::vector<storedmessage>& messages() const { return messages_; }
  /// How many messages came after the first keep (notes not counted).
  std::size_t dropped() const { return dropped_; }
  /// Takes the first message kept out of the list (there must be one): a
  /// sink that passes messages on takes each one once the next has begun,
  /// when no more notes can follow it.
  storedmessage takefirst();
  void clear() {
    messages_.clear();
    dropped_ = 0;
    dropping_ = false;
    afteramessage_ = false;
  }

 private:
  std::size_t keep_;
  std::size_t dropped_ = 0;
  bool dropping_ = false;         // the last message was not kept: nor are its notes
  bool afteramessage_ = false;  // the last record that was not a note's was not a note
  std::vector<storedmessage> messages_;
};

}  // namespace brelt
