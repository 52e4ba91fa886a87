#pragma once
// Dumps of the program model on msgout, one line per item, so that a user can
// see what the translator had understood when it stopped.

namespace brelt {

/// "symbols:" and one "scope -- type size name" line per variable of every scope.
void printsymboltable();
// The translation itself prints only the symbol table dump (after a fatal
// exit); the other two are inspection aids for a debugging session and the
// tests, kept with the same line formats.

/// "arguments:" and the same line format for every parameter of every scope.
void printarglist();
/// "command list for: scope" and one "line -- TYPE -- text" line per command node.
void printcommandlist();

}  // namespace brelt
