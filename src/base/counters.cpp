/*
 * Keeps the current line, counted from 1, and the last token's text, absent at first.
 */
#include "base/counters.hpp"

namespace brelt {

int32_t linecount = 1;
std::optional<std::string> stackbuffer;

std::string_view shown(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view("(null)");
}

}  // namespace brelt
