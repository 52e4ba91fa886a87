/*
 * Supplies raw blocks, from the heap or, on Linux from one megabyte up, from anonymous mappings,
 * and builds a bump arena on them. Nothing records which kind a block is: release and regrow work
 * it out again from the byte count, so a caller must pass the size it acquired with. The arena
 * serves pieces from its newest chunk, and used_ is the fill level of that chunk alone.
 */
#include "model/memory.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#define BRELT_MAPPED_BLOCKS 1
#endif

#ifdef BRELT_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace brelt::memory {

namespace {

#ifdef BRELT_MAPPED_BLOCKS
// From this size on a block is mapped on its own, in whole pages.
constexpr std::size_t mapfrom = std::size_t{1} << 20;
constexpr std::size_t pagesize = std::size_t{4} << 10;  // or a divisor of the real one

// Works because pagesize is a power of two: 1048577 bytes become 1052672, while a whole number of
// pages stays as it is.
std::size_t roundtopages(std::size_t bytes) { return (bytes + pagesize - 1) & ~(pagesize - 1); }
#endif

}  // namespace

std::size_t blocksize(std::size_t bytes) {
#ifdef BRELT_MAPPED_BLOCKS
  if (bytes >= mapfrom) {
    // Keeps the addition in roundtopages from wrapping round to a tiny size.
    if (bytes > SIZE_MAX - 2 * pagesize) throw std::bad_alloc();
    return roundtopages(bytes);
  }
#endif
  return bytes;
}

char* acquire(std::size_t bytes) {
#ifdef BRELT_MAPPED_BLOCKS
  if (bytes >= mapfrom) {
    void* block = mmap(nullptr, blocksize(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(block);
  }
#endif
  return static_cast<char*>(::operator new(bytes));
}

void release(char* block, [[maybe_unused]] std::size_t bytes) noexcept {
  if (block == nullptr) return;
#ifdef BRELT_MAPPED_BLOCKS
  if (bytes >= mapfrom) {
    show(block, roundtopages(bytes));  // a later mapping at this address starts clean
    munmap(block, roundtopages(bytes));
    return;
  }
#endif
  ::operator delete(block);
}

char* regrow(char* block, std::size_t oldbytes, std::size_t bytes) {
#ifdef BRELT_MAPPED_BLOCKS
  if (oldbytes >= mapfrom) {
    const std::size_t size = blocksize(bytes);
    void* moved = mremap(block, roundtopages(oldbytes), size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(moved);
  }
#endif
  // Acquiring comes first, so that a throw leaves the old block untouched.
  char* const grown = acquire(bytes);
  if (oldbytes > 0) std::memcpy(grown, block, oldbytes);
  release(block, oldbytes);
  return grown;
}

void preferhugepages([[maybe_unused]] char* block, [[maybe_unused]] std::size_t bytes) noexcept {
#if defined(BRELT_MAPPED_BLOCKS) && defined(MADV_HUGEPAGE)
  if (bytes >= mapfrom) madvise(block, roundtopages(bytes), MADV_HUGEPAGE);
#endif
}

#ifdef BRELT_ASAN
void hide(const void* bytes, std::size_t size) noexcept { ASAN_POISON_MEMORY_REGION(bytes, size); }
void show(const void* bytes, std::size_t size) noexcept { ASAN_UNPOISON_MEMORY_REGION(bytes, size); }
#endif

namespace {
// Chunks double from the first size up to the last, so that a small run
// stays small and a large one needs only a few dozen chunks.
constexpr std::size_t firstchunk = std::size_t{64} << 10;
constexpr std::size_t lastchunk = std::size_t{16} << 20;
}  // namespace

void arena::addchunk(std::size_t atleast) {
  // Gives 64 KB, 128 KB and so on up to 16 MB; after an oversized chunk of 40 MB the usual size is
  // 16 MB again.
  const std::size_t usual = chunks_.empty() ? firstchunk : std::min(2 * chunks_.back().size, lastchunk);
  const std::size_t size = blocksize(std::max(atleast, usual));
  if (chunks_.size() >= UINT32_MAX) throw std::bad_alloc();
  // Making room first means push_back cannot throw and leak the block just acquired.
  chunks_.reserve(chunks_.size() + 1);
  char* bytes = acquire(size);
  hide(bytes, size);
  chunks_.push_back({bytes, size});
  used_ = 0;
}

arena::place arena::takefromnewchunk(std::size_t size) {
  if (size > SIZE_MAX / 4) throw std::bad_alloc();
  addchunk(size);
  // The piece starts at offset 0, which suits every alignment take allows.
  used_ = size;
  show(chunks_.back().bytes, size);
  return {static_cast<uint32_t>(chunks_.size() - 1), 0};
}

void arena::abandon(const char* bytes, std::size_t size) noexcept {
  if (bytes == nullptr) return;
  // A piece that is not the newest stays taken until rewind or clear; it is only poisoned.
  if (!trim(bytes, size, 0)) hide(bytes, size);
}

void arena::rewind() noexcept {
  if (chunks_.empty()) return;
  for (std::size_t i = 0; i + 1 < chunks_.size(); ++i) {
    show(chunks_[i].bytes, chunks_[i].size);
    release(chunks_[i].bytes, chunks_[i].size);
  }
  // The kept chunk becomes chunk 0, so places handed out earlier no longer hold.
  chunks_.front() = chunks_.back();
  chunks_.resize(1);
  hide(chunks_.front().bytes, chunks_.front().size);
  used_ = 0;
}

void arena::clear() noexcept {
  for (const chunk& c : chunks_) {
    show(c.bytes, c.size);
    release(c.bytes, c.size);
  }
  // Swapping with an empty vector frees the chunk list's own storage too.
  std::vector<chunk>().swap(chunks_);
  used_ = 0;
}

}  // namespace brelt::memory
