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
#include <string_view>
#include <type_traits>

namespace brelt {

extern std::FILE* msgout;  ///< standard output unless redirected
extern std::FILE* errout;  ///< standard error unless redirected

/// One name per message.
enum class msg : uint8_t {
#define MESSAGE(name, stream, level, format, ...) name,
#include "base/messages.def"
#undef MESSAGE
};

/// How much a message weighs. A note says more about the message before it.
enum class severity : uint8_t { error, warning, note };

/// A row of the table: the format, whether it goes to errout, the severity,
/// the name (the message's stable code), and whether it is a line of a dump
/// of the model (a line for a terminal, not a diagnostic of its own).
struct messageformat {
  std::string_view format;
  bool toerr;
  severity level;
  std::string_view code;
  bool dump;
};
inline constexpr messageformat messages[] = {
#define MESSAGE(name, stream, level, format, ...) \
  {format, std::string_view(#stream) == "err", severity::level, #name, std::string_view(#__VA_ARGS__) == "dump"},
#include "base/messages.def"
#undef MESSAGE
};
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
/// Starts the count of warnings printed and not printed afresh (translate()
/// does, before a run).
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

}  // namespace brelt
