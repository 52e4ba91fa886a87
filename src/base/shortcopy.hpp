#pragma once
// A copy for the short pieces that token texts and script lines are made
// of: most are a few bytes long, and a call of memcpy for each costs more
// than the copy itself (5 to 7 % of the instructions, 6 % of the time of a
// 100 MB source: see bench/DEVICES.md).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brelt {

/// Copies n bytes; the two ranges do not overlap.
inline void copyshort(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {  // two words that may overlap each other
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

}  // namespace brelt
