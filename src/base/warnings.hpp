#pragma once
// Which messages a run gives beyond its errors. The translator's own warnings
// (stray characters, renamed declarations) are on and the porting checks
// off, until a front end chooses otherwise, as a C compiler's options do:
// -Wall turns every porting check on, -W<code> and -Wno-<code> one message,
// -w every warning off, and -Werror makes each warning said an error, so that
// the run fails. Every default output stays as it is unless a front end
// changes these settings.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/messages.hpp"

namespace brelt {

class warningsettings {
 public:
  /// The translator's own warnings on, the porting checks off. Made when the
  /// program is compiled, so that a run that changes nothing reads nothing
  /// of the message table at its start (a run of a tiny source took 5 %
  /// longer when it did: more pages touched).
  constexpr warningsettings() {
    for (std::size_t i = 0; i < messagecount; ++i) put(i, !messages[i].check);
  }
  /// -Wall: every porting check on (warnings and the notes on errors).
  void all();
  /// -W<code> (on) or -Wno-<code> (off). False for a code that is no warning
  /// and no porting check (an error, a dump line, an unknown name).
  bool set(std::string_view code, bool on);
  /// -w: no warning is said, whatever else is on.
  void none() { none_ = true; }
  /// -Werror: a warning said is an error, and the run fails.
  void aserrors() { aserrors_ = true; }

  /// Whether m is said (errors always are).
  bool on(msg m) const { return !none_ || formatof(m).level != severity::warning ? get(index(m)) : false; }
  /// Whether any porting check is on: the checks cost nothing otherwise.
  bool checking() const { return checking_; }
  bool errors() const { return aserrors_; }

 private:
  static std::size_t index(msg m) { return static_cast<std::size_t>(m); }
  constexpr void put(std::size_t i, bool on) {
    const uint64_t bit = uint64_t{1} << (i % 64);
    on_[i / 64] = on ? on_[i / 64] | bit : on_[i / 64] & ~bit;
  }
  bool get(std::size_t i) const { return (on_[i / 64] >> (i % 64) & 1) != 0; }
  void recount();
  std::array<uint64_t, (messagecount + 63) / 64> on_{};
  bool none_ = false;
  bool aserrors_ = false;
  bool checking_ = false;
};

/// The settings of the runs to come; a front end sets them before it
/// translates.
extern constinit warningsettings warnings;

/// Whether the porting check m is on (a shorthand for the scanner and the
/// parser).
inline bool checkon(msg m) { return warnings.checking() && warnings.on(m); }

/// How many warnings were said as errors (or left unsaid past the bound
/// under -Werror) since resetwarningcount() (base/messages.hpp), which
/// translate() calls at the start of each run.
int32_t warningsaserrors();

}  // namespace brelt
