#pragma once
// The arenas of the model's memory (private to the model).
#include "model/memory.hpp"

namespace brelt::arenas {

// The model's memory: one arena for the texts of commands, one for the
// names, one for the command lists, one for the symbol tables, one for the
// scopes and one for the blocks of their tables. The lists and tables a function fills grow side by side, but
// each is the newest piece of its own arena, so it grows where it is (the
// parameters are done when the first variable comes); and the scopes lie
// together, for the scans over all of them. A function's block of tables is
// the newest piece of its arena while the function is read, so the tables it
// leaves empty give their room back when it is complete. The texts go with a function
// written out early, the names stay for the dump. They are defined in
// tree.cpp before root, so that at the end of the process root's arrays
// are destroyed before the memory under them.
extern memory::arena texts;
extern memory::arena names;
extern memory::arena commands;
extern memory::arena entries;
extern memory::arena scopes;
extern memory::arena tableblocks;

}  // namespace brelt::arenas
