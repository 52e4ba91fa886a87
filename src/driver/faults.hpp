#pragma once
// What the process does so that no fault splits the commit of its output:
// descriptors 0-2 made valid before anything is opened, a temporary file
// removed by every signal that ends the process, signals held from the
// commit to the end, and the stack the deepest nesting needs.
#include <csignal>

namespace brelt {

/// Opens each of descriptors 0-2 that the caller left closed on /dev/null
/// (for the other direction, so that using it still fails); otherwise the
/// next file opened takes its number and, say, messages meant for standard
/// output land in the script. Call it first.
void fillstandarddescriptors();
/// Whether descriptor fd (0-2) was closed when the process began.
bool wasclosed(int fd);

/// From now on every signal whose default action ends the process first
/// removes the temporary files named with settemporary; a signal the caller
/// ignores stays ignored. A file-size limit makes writes fail (reported as
/// a write error) instead of ending the process. A stack overflow ends the
/// run with the memory-failure message.
void cleanuponsignals();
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

/// Runs body(context) with room on the stack for the deepest nesting the
/// parser takes: directly where the stack may grow that far, on a stack of
/// its own where a limit (of the stack or of the address space) could stop
/// it. Returns what body returns.
int withstack(int (*body)(void*), void* context);

}  // namespace brelt
