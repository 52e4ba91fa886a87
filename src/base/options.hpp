#pragma once
// The modes of translation a user turns on. Each is off by default, and off
// it changes nothing: the translation is byte for byte what it always was.
// A front end sets them before a translation; they stay as set from run to
// run.

namespace brelt {

/// -frename-uses: a declaration renamed for a clash with another scope
/// takes a short name of its own (n_2), and the statements that use it
/// follow it, so that the script means what the C meant.
extern bool renameuses;

}  // namespace brelt
