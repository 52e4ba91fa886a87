#pragma once
// The questions the scanner asks the symbol tables: the type of a name, for
// the rewrite of a negation; and, for a porting check, whether the function
// being read renamed its declaration of a name.
#include <cstdint>
#include <string_view>

namespace brelt {

/// Type code of the first variable or parameter of that name (case ignored),
/// scopes in slot order, variables before parameters; -1 when there is none.
int32_t checksymboltable(std::string_view name);

/// The name stored for the declaration of name (case ignored) that the
/// function being read renamed on a clash; empty when it renamed none. Known
/// only while a porting check is on.
std::string_view renamedinfunction(std::string_view name);
/// How many declarations were renamed while a porting check was on: the
/// checks ask renamedinfunction only after it changed.
extern uint32_t renamecount;

}  // namespace brelt
