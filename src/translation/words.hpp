#pragma once
// What the translator reads a word as, for a front end that looks at the
// source's words itself (the language server's names): the scanner's own
// keyword table answers, in every spelling it accepts.
#include <string_view>

namespace brelt {

/// Whether word is a type keyword (int, Integer, longInt, void, ...).
bool istypeword(std::string_view word);
/// Whether word is any keyword: a type or a control word (if, while, ...).
bool iskeywordword(std::string_view word);

}  // namespace brelt
