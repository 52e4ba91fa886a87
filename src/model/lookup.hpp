#pragma once
// The one question the scanner asks the symbol tables: the type of a name,
// for the rewrite of a negation.
#include <cstdint>
#include <string_view>

namespace brelt {

/// Type code of the first variable or parameter of that name (case ignored),
/// scopes in slot order, variables before parameters; -1 when there is none.
int32_t checksymboltable(std::string_view name);

}  // namespace brelt
