/*
 * Both answers come from the scanner's keywordcode, where 0 means no keyword at all.
 */
#include "translation/words.hpp"

#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"

namespace brelt {

bool istypeword(std::string_view word) { return keywordcode(word) == VARTYPE; }

bool iskeywordword(std::string_view word) { return keywordcode(word) != 0; }

}  // namespace brelt
