#pragma once
// The spool of a large source. Each function is written out as soon as it is
// complete, so that the model need not hold every statement until the end:
// the script begins with the variables, which may be declared after any
// function, so the functions wait in two files of their own (without a
// name: they vanish with the process however the run ends) and are appended
// to the script at the end. Which functions it holds and how the script is
// put together is here; when spooling pays and where its files lie is the
// driver's (driver/spoolfiles.hpp).
#include <cstdint>

#include "emitter/scriptwriter.hpp"

namespace brelt {

/// The finished functions of one translation.
class spool {
 public:
  /// A spool in the two files given (closed with it), or in memory for a
  /// descriptor of -1 (tests).
  explicit spool(int functionsfd = -1, int mainfd = -1);
  ~spool();
  spool(const spool&) = delete;
  spool& operator=(const spool&) = delete;
  /// From now on, every function the model reports complete is written here
  /// and leaves the model; until stop. One spool at a time. With
  /// keeporigins the spool keeps the source line of each line it holds.
  void start(bool keeporigins = false);
  void stop();
  /// Writes the functions after the variables: every function but main in
  /// order, then main, each from the spool where it went there, else from
  /// the model. A write error in the spool leaves out failed.
  void assemble(scriptwriter& out);

 private:
  static void finished(int32_t slot);
  void take(int32_t slot);

  int functionsfd_;
  int mainfd_;
  scriptwriter functions_;  // every function but main, in order
  scriptwriter main_;       // the main block
  int32_t spooledbelow_ = 1;  // every function in a slot below was written
  bool mainspooled_ = false;
};

}  // namespace brelt
