#pragma once
// Where the parts of the model that are not commands were read: a function's
// name, braces and variables. Only a translation whose script lines are
// mapped to source lines needs them, so they are kept apart from the scopes
// and tables (which stay small for every run), and only while
// keeporigins is set.
#include <cstdint>
#include <vector>

#include "model/tree.hpp"

namespace brelt {

/// The lines of one scope; 0 where a line was not recorded.
struct scopelines {
  int32_t name = 0;                ///< the function's name
  int32_t body = 0;                ///< its body's opening brace
  int32_t end = 0;                 ///< its body's closing brace
  std::vector<int32_t> variables;  ///< one per entry of the scope's symbols
};

/// Set by the translation while a line map is wanted; the recording calls
/// below do nothing otherwise.
extern bool keeporigins;

/// The lines recorded for scope (an empty record when none were).
const scopelines& sourcelinesof(const treenode& scope);
/// The record of scope, made when missing, to record into; null unless
/// keeporigins is set.
scopelines* recordlines(const treenode& scope);
/// Forgets the record of a scope that is written out already.
void forgetlines(const treenode& scope);
/// Forgets every record (killtree does this).
void clearsourcelines();

}  // namespace brelt
