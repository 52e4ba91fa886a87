#pragma once
// The symbol tables of every scope: declaring names (with the cross-scope
// renaming and its warnings) and looking them up. Lookups are indexed on the
// case-folded name, so thousands of scopes and declarations stay linear.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/lookup.hpp"
#include "model/tree.hpp"

namespace brelt {

/// Adds a variable (kind 0) or parameter (kind 1) to scope. A name used in
/// another scope (every scope but the last) is renamed by appending "_" with
/// warnings; a repeat within the same table, or any parameter of a function
/// named "main", ends the run. line is where the name stands, for the line
/// map (0: the line the scanner has reached). Returns 1.
int addtosymboltable(treenode& scope, int kind, int32_t type, int32_t arraysize, std::string_view name,
                     int32_t line = 0);
/// 1 when a variable or parameter of that name (case ignored) exists in any
/// scope of root except the last one. (The translation does not call it: the
/// renaming in addtosymboltable asks the same question itself.)
int variableexists(std::string_view name);
/// name followed by "_".
std::string renamevariable(std::string_view name);
/// With -frename-uses (base/options.hpp): whether a declaration that a use
/// in the current scope could mean was renamed (one of the current
/// function's, or a global), so that the uses must be looked at.
bool usesrenamed();
/// With usesrenamed(): false when text (a token's) cannot begin with a name
/// usesrenamed() is about, so that it is left as it is without more ado.
bool mayuserenamed(std::string_view text);
/// With -frename-uses: the declaration that a use of name (as written) in
/// the current scope means, as C finds it: the current function's
/// variables, then its parameters, then the globals, names compared
/// exactly. Null when it is none of them, or, unless always, when neither
/// the current function nor the globals hold a declaration of that name
/// that was renamed (then the use stays as written).
const symbolentry* declarationinuse(std::string_view name, bool always = false);
/// Forgets the lookup indexes (killtree calls this).
void clearsymbolindex();

}  // namespace brelt
