#pragma once
// Signals, so that no signal splits the commit of an output: every signal
// that ends the process first removes the temporary files the run has
// named, and a run holds them from its first output's change to its end.
#include <csignal>

namespace brelt {

/// From now on every signal whose default action ends the process (but
/// SIGSEGV, see driver/stack.hpp) first removes the temporary files named
/// with settemporary; a signal the caller ignores stays ignored. A
/// file-size limit makes writes fail (reported as a write error) instead
/// of ending the process.
void cleanuponsignals();
/// The signals cleanuponsignals handles.
sigset_t endingsignals();
/// A place for the temporary file of one output being written (the script,
/// the line map); -1 when every place is taken (then a signal leaves that
/// file behind). Given back with releasetemporary.
int taketemporary();
void releasetemporary(int slot);
/// The temporary file of the slot that a signal must remove; null or empty:
/// none. Call with the signals held.
void settemporary(int slot, const char* name);
/// Removes those files. Async-signal-safe, for the handlers that end the
/// process themselves.
void removetemporary();

/// Holds back every signal cleanuponsignals handles for as long as it lives.
class signalsheld {
 public:
  signalsheld();
  ~signalsheld();
  signalsheld(const signalsheld&) = delete;
  signalsheld& operator=(const signalsheld&) = delete;
  /// Whether one of them arrived meanwhile and waits.
  bool pending() const;
  /// Keeps them held after this object is gone, to the end of the process:
  /// for the commit, so that no signal ends a run whose output has changed.
  void forever() { release_ = false; }

 private:
  sigset_t saved_;
  bool release_ = true;
};

}  // namespace brelt
