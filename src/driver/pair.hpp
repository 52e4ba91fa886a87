#pragma once
// The outputs of one run, the script and its line map, as one change: both
// written and checked before either is put in place; the runs on one folder
// put theirs in place one after the other (a lock on the folder, so two runs
// on one output never leave the script of one beside the map of the other);
// and from the first output's change to the last no signal ends the run, so
// the status is 0 with every output new, or non-zero with none changed.
// SIGKILL alone cannot be held: the map names the script it describes
// (driver/linemap.hpp), so that a reader can tell an old map beside a new
// script.
#include <span>
#include <string>

#include "driver/outfile.hpp"
#include "emitter/scriptwriter.hpp"

namespace brelt {

/// One output of the run: where it goes, what it holds, its name as the
/// messages give it.
struct runoutput {
  outfile& file;
  scriptwriter& text;
  const std::string& name;
};

/// Readies one output (outfile::prepare); false after saying why it failed.
bool prepareoutput(const runoutput& output);

/// Puts the prepared outputs in place (each set aside under the lock,
/// outfile::setaside), in the order given but those written
/// through first (a write into a pipe or device can fail at any byte, a
/// rename prepared beforehand hardly), and returns the status: 0, or 1
/// after the write error is said. With endatcommit the process ends with
/// status 0 as the last one changes. The messages are written out before.
int commitoutputs(std::span<const runoutput> outputs, bool endatcommit);

}  // namespace brelt
