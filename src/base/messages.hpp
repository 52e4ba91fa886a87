#pragma once
// The translator's messages and where they go. Every message is a row of one
// table (messages.def). Each message said becomes a record (base/records.hpp)
// handed to the sink a front end chose; the default sink prints it as brelt
// always has: warnings, diagnostics, error reports and dumps on msgout
// (standard output), the few fatal messages on errout (standard error). Both
// are plain FILE pointers so that a test or the fuzzer can point them
// somewhere else for an in-process run.
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <type_traits>

namespace brelt {

extern std::FILE* msgout;  ///< standard output unless redirected
extern std::FILE* errout;  ///< standard error unless redirected

/// One name per message.
enum class msg : uint8_t {
#define MESSAGE(name, stream, level, format, ...) name,
#define CHECK(name, level, format) name,
#include "base/messages.def"
#undef CHECK
#undef MESSAGE
};

/// How much a message weighs. A note says more about the message before it.
enum class severity : uint8_t { error, warning, note };

/// A row of the table: the format, whether it goes to errout, the severity,
/// the name (the message's stable code), whether it is a line of a dump of
/// the model (a line for a terminal, not a diagnostic of its own), and
/// whether it is a porting check (off unless asked for, base/warnings.hpp).
struct messageformat {
  std::string_view format;
  bool toerr;
  severity level;
  std::string_view code;
  bool dump;
  bool check = false;
};
inline constexpr messageformat messages[] = {
#define MESSAGE(name, stream, level, format, ...) \
  {format, std::string_view(#stream) == "err", severity::level, #name, std::string_view(#__VA_ARGS__) == "dump"},
#define CHECK(name, level, format) {format, false, severity::level, #name, false, true},
#include "base/messages.def"
#undef CHECK
#undef MESSAGE
};
inline constexpr std::size_t messagecount = std::size(messages);
constexpr const messageformat& formatof(msg m) { return messages[static_cast<std::size_t>(m)]; }

/// One value a message prints: a number for %d, a text for %s.
struct messagearg {
  constexpr messagearg(std::integral auto value) : number(static_cast<int64_t>(value)), isnumber(true) {}
  constexpr messagearg(std::string_view value) : text(value) {}
  constexpr messagearg(const char* value) : text(value) {}
  std::string_view text;
  int64_t number = 0;
  bool isnumber = false;
};

namespace detail {
// The conversions of a format in order: 'd' or 's'; anything else after a
// '%' is not a conversion this table allows.
consteval bool conversionsmatch(std::string_view format, std::initializer_list<char> wanted) {
  auto next = wanted.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i == format.size() || (format[i] != 'd' && format[i] != 's')) return false;
    if (next == wanted.end() || *next++ != format[i]) return false;
  }
  return next == wanted.end();
}
template <class T>
consteval char conversionof() {
  return std::is_integral_v<std::remove_cvref_t<T>> ? 'd' : 's';
}
}  // namespace detail

/// A message whose format takes exactly the arguments Args (a number for
/// each %d, a text for each %s), checked when the program is compiled.
template <class... Args>
class message {
 public:
  consteval message(msg m) : id_(m) {
    // Not a constant expression, so a mismatch stops the compilation here.
    if (!detail::conversionsmatch(formatof(m).format, {detail::conversionof<Args>()...}))
      argumentsdonotmatchtheformat();
  }
  msg id() const { return id_; }

 private:
  static void argumentsdonotmatchtheformat() {}
  msg id_;
};

/// The most warnings a run prints (0: no bound). The warnings after the last
/// one printed, and the notes that follow each of them, are counted instead
/// of said; errors and their notes are always said. A source whose names
/// repeat in many functions has warnings in the cube of its size, which
/// would fill a disk from a small input. The command line sets it
/// (-fmax-warnings=N); it stays as set from run to run.
inline constexpr int64_t defaultmaxwarnings = 10000;
extern int64_t maxwarnings;
/// Starts the count of warnings printed, not printed and said as errors
/// afresh (translate() does, before a run).
void resetwarningcount();
/// The warnings not printed since resetwarningcount().
int64_t warningsnotprinted();
/// True when the next warning would be counted instead of said, so that a
/// caller with many may count them with skipwarnings() without putting each
/// together.
bool warningsfull();
/// Counts n warnings as not printed (with their notes), as if each had been
/// said once the bound was reached.
void skipwarnings(int64_t n);
/// Says how many warnings were not printed, when there were any, as a
/// message of its own with no line.
void saywarningsnotprinted();

/// Where in the source a message points: its line and its columns, counted
/// in bytes from 1; endcolumn is the column just after its last byte. 0 for
/// what is not known.
struct sourceplace {
  int32_t line = 0;
  int32_t column = 0;
  int32_t endcolumn = 0;
};

/// The range of the C source a mechanical fix replaces: from line:column up
/// to (not including) endline:endcolumn.
struct fixrange {
  int32_t line = 0;
  int32_t column = 0;
  int32_t endline = 0;
  int32_t endcolumn = 0;
};

/// A mechanical fix: a range of the C source and the text that replaces it.
struct sourcefix : fixrange {
  std::string_view text;
};

/// The place of a message said during a translation without a place of its
/// own: the scanner sets it to give the token it produced last. Called only
/// while a message is said.
extern sourceplace (*placenow)();
/// Called after the errors said during a translation, when set (by the
/// porting checks, to add a note on the construct that caused one).
extern void (*noteerror)(msg error);

/// Puts the message with its arguments together and hands the record to the
/// sink (see base/records.hpp); the default sink writes it on its stream. A
/// text is taken whole, NUL bytes included; a const char* ends at its first
/// NUL. Fails only by throwing std::bad_alloc when a message is longer than
/// every one before it and memory is exhausted.
void print(msg m, std::initializer_list<messagearg> args);
template <class... Args>
void say(message<std::type_identity_t<Args>...> m, const Args&... args) {
  print(m.id(), {messagearg(args)...});
}

/// The same for a message that names its own place (and may carry a fix):
/// a porting check, whose format begins with the line and the column.
void printat(const sourceplace& place, const sourcefix* fix, msg m, std::initializer_list<messagearg> args);
template <class... Args>
void sayat(const sourceplace& place, const sourcefix* fix,
           message<int32_t, int32_t, std::type_identity_t<Args>...> m, const Args&... args) {
  printat(place, fix, m.id(), {messagearg(place.line), messagearg(place.column), messagearg(args)...});
}

}  // namespace brelt
