#pragma once
// The recursive-descent parsers: the block parser (declarations, function
// definitions and statements up to end of input or a closing brace) and the
// single-statement parser for unbraced bodies.
#include <cstdint>
#include <optional>
#include <string>

namespace brelt {

/// The name being declared; none outside a declaration.
extern std::optional<std::string> identbuffer;
/// The line that name stands on.
extern int32_t identline;

/// Deepest nesting of statement bodies accepted; one more ends the run.
inline constexpr int MAXNESTING = 1000;

/// Parses a block: 1 at end of input at global level or at a closing brace
/// inside a function (pushed back for the caller), 0 on failure.
int yyparse();
/// Parses one unbraced statement: 1 when complete, 0 when the token taken
/// cannot begin a statement (that token stays taken).
int yySHORTparse();
/// A type keyword and a name: 1 and identbuffer set, else 0.
int variable();
/// Parses "[ NUMBER ]" and returns the size (clamped to 32 bits).
int32_t array();
/// A function definition after its name: 1 when complete, else 0.
int function();
/// Pushes a VARTYPE token whose text is typenames[type].
void pushvartype(int32_t type);

/// Resets identbuffer and the nesting depth (for a new run in the same process).
void resetparser();

}  // namespace brelt
