#pragma once
// Memory for the large, long-lived arrays of a run: the source text, the
// text pool's chunks and the command lists. A large source needs some
// hundreds of megabytes of them; taken page by page, their page faults cost
// as much as the whole translation. So a block of a megabyte or more is
// mapped on its own, aligned to and marked for transparent huge pages where
// the system has them; smaller blocks are carved out of huge-page arenas by
// size class (see blocks.cpp).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace brelt {

namespace blocks {
/// Copies n bytes. Most pieces of texts and of script lines are a few bytes
/// long, and a call of memcpy for each costs more than the copy itself.
inline void copy(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {  // two words that may overlap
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

/// Blocks of this size and more are mapped on their own.
inline constexpr std::size_t mapfrom = std::size_t{1} << 20;

/// At least bytes of memory, not zero-filled by us; throws std::bad_alloc.
void* allocate(std::size_t bytes);
/// Gives back a block; bytes is the size it was allocated with.
void release(void* block, std::size_t bytes) noexcept;
}  // namespace blocks

/// The allocator of the command lists.
template <class T>
struct blockallocator {
  using value_type = T;
  blockallocator() = default;
  template <class U>
  blockallocator(const blockallocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(blocks::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { blocks::release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const blockallocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace brelt
