#pragma once
// What the messages of every layer print besides their own words: the line
// the scanner has reached and the text of the token the parser took last.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelt {

/// Number of the source line the scanner has reached (starts at 1); the
/// scanner counts it.
extern int32_t linecount;
/// Text of the token taken last; none until the first real token was taken.
/// The token stream keeps it.
extern std::optional<std::string> stackbuffer;

/// The text, or "(null)" (what a C library prints for a missing string).
/// The view ends where a NUL byte follows it, so data() may go to printf's %s.
std::string_view shown(const std::optional<std::string>& text);
/// shown(stackbuffer).
inline std::string_view lasttokentext() { return shown(stackbuffer); }

}  // namespace brelt
