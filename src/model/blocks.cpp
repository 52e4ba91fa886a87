#include "model/blocks.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace brelt::blocks {

namespace {

constexpr std::size_t mapfrom = std::size_t{1} << 20;  // smaller blocks come from the heap
constexpr std::size_t hugepage = std::size_t{2} << 20;

std::size_t mappedsize(std::size_t bytes) { return (bytes + hugepage - 1) & ~(hugepage - 1); }

// A mapping of size bytes that starts on a huge page boundary: one huge page
// more is mapped and the parts before and after the aligned range given back.
void* mapaligned(std::size_t size) {
  void* raw = mmap(nullptr, size + hugepage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + hugepage - 1) & ~(hugepage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::size_t tail = hugepage - (aligned - start); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < mapfrom) return ::operator new(bytes);
  if (bytes > SIZE_MAX - 2 * hugepage) throw std::bad_alloc();
  const std::size_t size = mappedsize(bytes);
  void* block = mapaligned(size);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages it still works
#endif
  return block;
}

void release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < mapfrom) {
    ::operator delete(block);
  } else {
    munmap(block, mappedsize(bytes));
  }
}

}  // namespace brelt::blocks
