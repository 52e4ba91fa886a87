#include "model/pools.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "model/arenas.hpp"

namespace brelt {

namespace {

// A text is its length in four bytes, then its bytes.
constexpr std::size_t lengthsize = sizeof(uint32_t);

// A name is its length in one byte, then its bytes; one of 255 bytes or
// more has the byte 255 and its length in four bytes first.
constexpr std::size_t longname = 255;

// A name's place in 32 bits: a chunk of the pool holds at most 16 MB, and
// 255 chunks make 4 GB of names, a source of some gigabytes (whose model
// would take several times that). Only a chunk taken by a name of more
// than 16 MB, which takes millions of functions declaring one name and
// then terabytes, may hold a name at a larger offset. (Chunk 255 is none's.)
constexpr uint32_t offsetbits = 24;
constexpr uint32_t chunks = (uint32_t{1} << (32 - offsetbits)) - 1;

}  // namespace

std::string_view nodetext::view() const {
  if (!present()) return {};
  const char* at = arenas::texts.at({chunk_, offset_});
  uint32_t length;
  std::memcpy(&length, at, lengthsize);
  return std::string_view(at + lengthsize, length);
}

nodetext storetext(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::bad_alloc();  // a text of four gigabytes
  const memory::arena::place place = arenas::texts.take(lengthsize + text.size(), 1);
  char* at = arenas::texts.at(place);
  const auto length = static_cast<uint32_t>(text.size());
  std::memcpy(at, &length, lengthsize);
  if (!text.empty()) std::memcpy(at + lengthsize, text.data(), text.size());
  return nodetext(place.chunk, place.offset);
}

namespace {

// The room a clause starts with, enough for most; a longer one grows where
// it is while its chunk has the room. (Taking all the chunk has left would
// save nothing: the room is only marked as taken, and an AddressSanitizer
// build would mark and unmark megabytes for every clause.)
constexpr std::size_t openingroom = 256;

}  // namespace

void textwriter::open() {
  memory::arena& pool = arenas::texts;
  const memory::arena::place place = pool.take(lengthsize + openingroom, 1);
  chunk_ = place.chunk;
  offset_ = place.offset;
  start_ = pool.at(place);
  next_ = start_ + lengthsize;
  limit_ = start_ + lengthsize + openingroom;
}

void textwriter::grow(std::size_t more) {
  memory::arena& pool = arenas::texts;
  const auto used = static_cast<std::size_t>(next_ - start_);
  const auto size = static_cast<std::size_t>(limit_ - start_);
  if (more > SIZE_MAX / 4 - used) throw std::bad_alloc();
  const std::size_t wanted = std::max(2 * size, used + more + openingroom);
  if (pool.extend(start_, size, wanted)) {
    limit_ = start_ + wanted;
    return;
  }
  // The chunk is full: the text moves on to a new one, and its old place
  // stays unused.
  const memory::arena::place place = pool.take(wanted, 1);
  char* moved = pool.at(place);
  std::memcpy(moved, start_, used);
  pool.abandon(start_, size);
  chunk_ = place.chunk;
  offset_ = place.offset;
  start_ = moved;
  next_ = moved + used;
  limit_ = moved + wanted;
}

nodetext textwriter::close() {
  const auto used = static_cast<std::size_t>(next_ - start_);
  if (used - lengthsize > UINT32_MAX) throw std::bad_alloc();  // a text of four gigabytes
  const auto length = static_cast<uint32_t>(used - lengthsize);
  std::memcpy(start_, &length, lengthsize);
  arenas::texts.trim(start_, static_cast<std::size_t>(limit_ - start_), used);
  start_ = next_ = limit_ = nullptr;
  return nodetext(chunk_, offset_);
}

void textwriter::drop() {
  if (start_ != nullptr) arenas::texts.trim(start_, static_cast<std::size_t>(limit_ - start_), 0);
  start_ = next_ = limit_ = nullptr;
}

storedname::storedname(std::string_view name) {
  const std::size_t head = name.size() < longname ? 1 : 1 + lengthsize;
  if (name.size() > UINT32_MAX - head) throw std::bad_alloc();
  const memory::arena::place place = arenas::names.take(head + name.size(), 1);
  auto* at = reinterpret_cast<unsigned char*>(arenas::names.at(place));
  if (place.chunk >= chunks || place.offset >= (uint32_t{1} << offsetbits)) {
    arenas::names.abandon(reinterpret_cast<char*>(at), head + name.size());
    throw std::bad_alloc();
  }
  if (head == 1) {
    at[0] = static_cast<unsigned char>(name.size());
  } else {
    const auto length = static_cast<uint32_t>(name.size());
    at[0] = longname;
    std::memcpy(at + 1, &length, lengthsize);
  }
  if (!name.empty()) std::memcpy(at + head, name.data(), name.size());
  place_ = place.chunk << offsetbits | place.offset;
}

std::string_view storedname::view() const {
  if (!has_value()) return {};
  const auto* at = reinterpret_cast<const unsigned char*>(
      arenas::names.at({place_ >> offsetbits, place_ & ((uint32_t{1} << offsetbits) - 1)}));
  if (at[0] < longname) return {reinterpret_cast<const char*>(at + 1), at[0]};
  uint32_t length;
  std::memcpy(&length, at + 1, lengthsize);
  return {reinterpret_cast<const char*>(at + 1 + lengthsize), length};
}

}  // namespace brelt
