#pragma once
// The program model: one scope record for the global scope and one per
// function, each with its variables, parameters and a flat command list whose
// block structure is carried by pairs of opening and closing node types. A
// scope's record and tables are in model/scope.hpp, the pools of texts and
// names in model/pools.hpp.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/types.hpp"
#include "model/pools.hpp"
#include "model/scope.hpp"

namespace brelt {

/// Command node types; the values are fixed.
enum nodetype : int32_t {
  ASSIGNMENTTYPE = 0, RETURNTYPE = 1, IFTYPE = 2, ELSETYPE = 3, ELSEIFTYPE = 4,
  CLOSEIFTYPE = 5, CLOSEELSETYPE = 6, CLOSEELSEIFTYPE = 7, FORTYPE = 8,
  CLOSEFORTYPE = 9, WHILETYPE = 10, CLOSEWHILETYPE = 11, DOTYPE = 12,
  CLOSEDOTYPE = 13,
};
/// The 14 node type names, indexed by node type.
extern const char* const texttypes[14];

/// Slot 0 is the global scope, slot i the i-th function in definition order.
extern std::vector<std::unique_ptr<treenode>> root;
/// Number of slots in root, the global scope included (1 before anything runs).
extern int32_t nooffuncs;
/// Index in root of the scope being parsed.
extern int32_t varscope;

/// The slots of root that exist and that nooffuncs counts (a dump may run on
/// a model that a fatal exit interrupted half-way).
int32_t scopecount();
/// The slot of the first function named exactly name, or -1.
int32_t findfunction(std::string_view name);
/// True when a function named exactly name was named with namefunction.
bool functiondefined(std::string_view name);
/// The same with letter case ignored.
bool functiondefinedfolded(std::string_view name);
/// Gives the function in the last slot its name (the parser checks
/// functiondefined first).
void namefunction(std::string_view name);
/// Forgets the names given (killtree does this).
void clearfunctionindex();

/// Creates root with only the (empty) global scope.
void setupparsetree();
/// Appends a new empty scope as the last slot of root and raises nooffuncs.
/// The function in the slot before is complete then (see functionfinished).
void addnewtreenode();
/// Set by a caller that writes each function out as soon as it is complete;
/// null otherwise. Called with the function's slot when the next function
/// begins; then the function's commands and every text of the text pool are
/// dropped (so are the global scope's commands, which are never written, and
/// which were the pool's only other texts): the function keeps its name,
/// result type and tables.
extern void (*functionfinished)(int32_t slot);
/// Appends a command node to scope with the current linecount.
void addcommand(treenode& scope, int32_t type, nodetext text);
/// The same with the line a statement began on, read before its end.
void addcommand(treenode& scope, int32_t type, nodetext text, int32_t line);
/// Releases the whole model, texts included; root becomes empty. (The token
/// stream resets its own stackbuffer, see resetstream.)
void killtree();

}  // namespace brelt
