#pragma once
// Where the parts of the model that are not commands were read: a function's
// name, braces and variables. Only a translation whose script lines are
// mapped to source lines needs them, so they are kept apart from the scopes
// and tables (which stay small for every run), and only while
// keeporigins is set. They are found by the scope's slot in root.
#include <cstdint>
#include <span>

namespace brelt {

/// The lines of one scope; 0 where a line was not recorded.
struct scopelines {
  int32_t name = 0;  ///< the function's name
  int32_t body = 0;  ///< its body's opening brace
  int32_t end = 0;   ///< its body's closing brace
};

/// Which line of a function recordline notes.
enum class functionline { name, body, end };

/// Set by the translation while a line map is wanted; the recording calls
/// below do nothing otherwise.
extern bool keeporigins;

/// Notes a line of the function in slot (slot > 0).
void recordline(int32_t slot, functionline which, int32_t line);
/// Notes the line of the next variable of the scope in slot (0: the
/// global scope).
void recordvariable(int32_t slot, int32_t line);
/// The lines recorded for the scope in slot (all 0 when none were).
scopelines sourcelinesof(int32_t slot);
/// The line of each variable recorded for the scope in slot, in
/// declaration order (empty when none were).
std::span<const int32_t> variablelinesof(int32_t slot);
/// Forgets the lines of a function that is written out already.
void forgetlines(int32_t slot);
/// Forgets every record (killtree does this).
void clearsourcelines();

}  // namespace brelt
