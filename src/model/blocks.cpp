#include "model/blocks.hpp"

#include <sys/mman.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

// Under AddressSanitizer every block comes from operator new, so that the
// sanitizer still sees every array of the model; in WebAssembly too, where
// munmap cannot give back part of a mapping.
#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
#define BRELT_PLAIN_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRELT_PLAIN_BLOCKS 1
#endif
#endif

namespace brelt::blocks {

#ifdef BRELT_PLAIN_BLOCKS

void* allocate(std::size_t bytes) { return ::operator new(bytes); }

void release(void* block, std::size_t) noexcept { ::operator delete(block); }

#else

namespace {

constexpr std::size_t hugepage = std::size_t{2} << 20;
constexpr std::size_t arenasize = std::size_t{16} << 20;

std::size_t roundtohuge(std::size_t bytes) { return (bytes + hugepage - 1) & ~(hugepage - 1); }

// A mapping of size bytes that starts on a huge page boundary and asks for
// huge pages: one huge page more is mapped, and the parts before and after
// the aligned range are given back.
char* mapaligned(std::size_t size) {
  void* raw = mmap(nullptr, size + hugepage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + hugepage - 1) & ~(hugepage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::size_t tail = hugepage - (aligned - start); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint only
#endif
  return reinterpret_cast<char*>(aligned);
}

// Size classes: multiples of 16 up to 64, then four per power of two, so
// that every class is a multiple of 16 (the alignment of operator new) and
// the doubling arrays of 16-byte commandnodes fall exactly on a class.
struct sizeclass {
  std::size_t index;
  std::size_t size;
};

sizeclass classof(std::size_t bytes) {
  if (bytes <= 64) {
    const std::size_t index = bytes == 0 ? 0 : (bytes - 1) / 16;
    return {index, 16 * (index + 1)};
  }
  const std::size_t m = bytes - 1;
  const auto shift = static_cast<std::size_t>(std::bit_width(m)) - 3;  // m >> shift is 4 to 7
  const std::size_t top = m >> shift;
  return {4 + (shift - 4) * 4 + (top - 4), (top + 1) << shift};
}

constexpr std::size_t classcount = 4 + 4 * 17;  // up to a megabyte

// Small blocks are carved out of arenas of huge pages; a block given back
// waits on its class's free list for the next array of that size. When the
// last block is back (the model was released) the arenas go too, but for
// the first, which a next small run reuses.
struct arenas {
  std::vector<char*> mapped;
  char* next = nullptr;
  char* end = nullptr;
  std::array<void*, classcount> freed{};
  std::size_t outstanding = 0;

  void* take(sizeclass c) {
    void* block = freed[c.index];
    if (block != nullptr) {
      freed[c.index] = *static_cast<void**>(block);
    } else {
      if (static_cast<std::size_t>(end - next) < c.size) {
        mapped.reserve(mapped.size() + 1);
        next = mapaligned(arenasize);
        end = next + arenasize;
        mapped.push_back(next);
      }
      block = next;
      next += c.size;
    }
    ++outstanding;
    return block;
  }

  void give(void* block, sizeclass c) {
    *static_cast<void**>(block) = freed[c.index];
    freed[c.index] = block;
    if (--outstanding == 0) reset();
  }

  void reset() {
    freed.fill(nullptr);
    if (mapped.empty()) return;
    for (std::size_t i = 1; i < mapped.size(); ++i) munmap(mapped[i], arenasize);
    mapped.resize(1);
    next = mapped[0];
    end = next + arenasize;
  }
};

arenas small;

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes < mapfrom) return small.take(classof(bytes));
  if (bytes > SIZE_MAX - 2 * hugepage) throw std::bad_alloc();
  return mapaligned(roundtohuge(bytes));
}

void release(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < mapfrom) {
    small.give(block, classof(bytes));
  } else {
    munmap(block, roundtohuge(bytes));
  }
}

#endif

}  // namespace brelt::blocks
