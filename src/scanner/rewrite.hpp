#pragma once
// The lexeme rewrites done while scanning: an increment or decrement becomes
// an assignment, the negation of a name becomes a target test, and a string
// literal becomes a target string expression. Each takes the lexeme and
// leaves the result in out (a buffer reused from call to call).
#include <cstdint>
#include <string>
#include <string_view>

namespace brelt {

/// "i++" -> "i := i + 1", "n --" -> "n  := n  - 1" (whitespace kept in both copies).
void fixident(std::string_view lexeme, std::string& out);
/// "!name" -> "not name" for a boolean name, else "name = 0" (asks the symbol tables).
void nottest(std::string_view lexeme, std::string& out);
/// The name a token's text uses, in the forms the scanner gives it: an
/// IDENTIFIER that is a name, or an increment or decrement as fixident wrote
/// it; a NOT as nottest wrote it. Empty for any other token or text.
std::string_view usedname(int32_t token, std::string_view text);
/// The text of a token for which usedname() is not empty, with that name
/// replaced by name; a negation is written for a boolean name or not, as
/// nottest writes it.
void withname(int32_t token, std::string_view text, std::string_view name, bool boolean, std::string& out);
/// 'text' (apostrophes already in place) -> target string with escapes rewritten.
void fixstring(std::string_view lexeme, std::string& out);

}  // namespace brelt
