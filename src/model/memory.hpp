#pragma once
// Where the model's memory comes from (private to the model). A small run
// takes it from the ordinary heap; a block of a megabyte or more is mapped on
// its own, so that it goes back to the system whole when it is given back,
// and can grow where it is. So nothing but the input decides how much memory
// is mapped and touched. (Blocks marked for transparent huge pages were
// tried: no faster, and up to a third more peak memory, as a huge page is
// filled whether its end is used or not. The hash indexes alone ask for
// them: they are written whole.)
//
// On top of the blocks, a bump arena hands out pieces one after another and
// takes them all back at once. What it has not handed out is marked for
// AddressSanitizer, so a read or write past a piece is reported as in any
// heap block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/sanitizer.hpp"

namespace brelt::memory {

/// A block of at least bytes (not zero-filled), aligned as operator new
/// aligns; throws std::bad_alloc.
char* acquire(std::size_t bytes);
/// The size of the block acquire(bytes) gives, all of it usable.
std::size_t blocksize(std::size_t bytes);
/// Gives back a block of acquire(bytes).
void release(char* block, std::size_t bytes) noexcept;
/// A block of acquire(bytes) that begins with the bytes of block, a block
/// of acquire(oldbytes) which it replaces: a mapped block is moved and
/// grown by the kernel, so the old one does not stand beside the new one
/// while it is copied. Throws std::bad_alloc, leaving block as it was.
char* regrow(char* block, std::size_t oldbytes, std::size_t bytes);

/// Asks for huge pages under a block of acquire(bytes) (a hint, no effect
/// on a small block or where the system has none).
void preferhugepages(char* block, std::size_t bytes) noexcept;

/// Tells AddressSanitizer that the bytes are not in use / in use again (no
/// effect in other builds).
#ifdef BRELT_ASAN
void hide(const void* bytes, std::size_t size) noexcept;
void show(const void* bytes, std::size_t size) noexcept;
#else
inline void hide(const void*, std::size_t) noexcept {}
inline void show(const void*, std::size_t) noexcept {}
#endif

/// A bump arena. A piece is named by its chunk and its offset in it, so a
/// caller can keep a reference to it in eight bytes, also where pointers
/// are larger.
class arena {
 public:
  struct place {
    uint32_t chunk;
    uint32_t offset;
  };

  arena() = default;
  arena(const arena&) = delete;
  arena& operator=(const arena&) = delete;
  ~arena() { clear(); }

  /// A piece of size bytes, aligned to alignment (a power of two, at most
  /// what operator new guarantees); valid until clear. Throws std::bad_alloc.
  /// Inline: a large source takes millions of pieces, most in the chunk at
  /// hand.
  place take(std::size_t size, std::size_t alignment) {
    if (!chunks_.empty()) {
      const std::size_t offset = (used_ + alignment - 1) & ~(alignment - 1);
      const chunk& last = chunks_.back();
      // An offset has 32 bits: a chunk of more than four gigabytes holds one
      // piece only, at offset 0.
      if (offset <= last.size && last.size - offset >= size && (offset >> 16 >> 16) == 0) {
        used_ = offset + size;
        show(last.bytes + offset, size);
        return {static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(offset)};
      }
    }
    return takefromnewchunk(size);
  }
  char* at(place p) const { return chunks_[p.chunk].bytes + p.offset; }
  char* allocate(std::size_t size, std::size_t alignment) { return at(take(size, alignment)); }
  /// Lets the piece at bytes grow from size to newsize where it is: true when
  /// it is the newest piece and its chunk has the room.
  bool extend(const char* bytes, std::size_t size, std::size_t newsize) noexcept {
    if (!newest(bytes, size) || newsize - size > chunks_.back().size - used_) return false;
    show(bytes + size, newsize - size);
    used_ += newsize - size;
    return true;
  }
  /// Gives the end of the newest piece back from size to newsize; false
  /// (and nothing changes) when the piece at bytes is not the newest.
  /// Inline, as extend: a clause written in place ends with one.
  bool trim(const char* bytes, std::size_t size, std::size_t newsize) noexcept {
    if (!newest(bytes, size)) return false;
    hide(bytes + newsize, size - newsize);
    used_ -= size - newsize;
    return true;
  }
  /// The piece will not be used again (the arena takes back the newest one).
  void abandon(const char* bytes, std::size_t size) noexcept;
  /// Gives back every chunk; the next piece starts a chunk of the first size.
  void clear() noexcept;
  /// Takes back every piece but keeps the newest chunk, whose pages are in
  /// use already, for the pieces to come; the others are given back.
  void rewind() noexcept;

 private:
  struct chunk {
    char* bytes;
    std::size_t size;
  };
  void addchunk(std::size_t atleast);
  place takefromnewchunk(std::size_t size);
  bool newest(const char* bytes, std::size_t size) const noexcept {
    return bytes != nullptr && !chunks_.empty() && bytes + size == chunks_.back().bytes + used_;
  }

  std::vector<chunk> chunks_;
  std::size_t used_ = 0;  // of the newest chunk
};

}  // namespace brelt::memory
