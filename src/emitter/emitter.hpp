#pragma once
// The target script writer: variable lines, procedure and function headers,
// the block keywords and two-space indentation, from the program model.
#include <cstdint>

#include "emitter/scriptwriter.hpp"
#include "model/tree.hpp"

namespace brelt {

/// The script stream the emitter writes to; set by translate() and the spool.
extern scriptwriter* yyout;

/// The global variables, then the local variables of main.
void outputglobals();
/// Every function other than main, then the main block.
void outputfunctions();
/// One function as outputfunctions writes it: the header, the variables and
/// the body of a function, or the main block when slot is main's.
void outputfunction(int32_t slot);
/// One variable line per entry of the scope's symbols.
void outputsymtable(const treenode& scope);
/// The procedure or function header line.
void outputfunctionheader(const treenode& function);
/// The scope's command list, from nesting level 1; index finds the function's name.
void outputcommandlist(const treenode& scope, int32_t index);
/// count times two spaces.
void indent(int32_t count);

}  // namespace brelt
