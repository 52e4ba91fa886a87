#pragma once
// The hash indexes of the symbol tables and of the function names (private
// to the model): one flat array of slots (twelve bytes, eight for a
// function) with linear probing, kept at most three quarters
// full, each slot the low half of a name's hash and the place of its entry
// in the tables. A lookup usually reads one cache line, and an insert
// allocates nothing but the occasional doubling, which matters with
// hundreds of thousands of names. The doubling happens where the slots are
// (see grow), so no old array stands beside the new one.
//
// With that many names the slots are megabytes, far out of the cache, and
// most declarations bring a name not there yet. So a bit array of two bits
// per slot remembers which hashes were indexed: a name it has not seen is
// answered without waiting for the slots. And an insert does not wait for
// its slot's cache line either: the new entry waits in front of the slots
// while the line is fetched, and goes in at the next insert. (Each of the
// two saves 4 to 20 % of the time of 100 MB of tiny functions: see
// bench/DEVICES.md.) The slots and the filter ask for huge pages: a lookup
// lands on a random page, and the page-table walk of a miss costs as much
// as the miss (4 % of the time of 100 MB of one-line functions or of
// parameters); the slots are written whole at every doubling, so the huge
// pages cost no memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brelt {

/// Where an entry stands in the order the lookups scan the scopes: slot by
/// slot, variables (table 0) before parameters (table 1), then declaration
/// order.
struct entryplace {
  /// The most entries one table may hold.
  static constexpr uint32_t positions = uint32_t{1} << 30;
  int32_t scope;
  uint32_t position : 30 = 0;
  uint32_t table : 1 = 0;
  /// In the index on the folded name: other entries have the same folded
  /// name, and all of them are in the index on the exact name as well.
  uint32_t shared : 1 = 0;
  bool operator<(const entryplace& other) const {
    if (scope != other.scope) return scope < other.scope;
    if (table != other.table) return table < other.table;
    return position < other.position;
  }
};

/// Where a function stands in root, for the index on function names.
struct functionplace {
  int32_t scope;
};

/// The number of a record in an array of the model, for an index of such
/// records (named scope, as in the other places, for the index).
struct recordplace {
  int32_t scope;
};

/// The index of places of one kind (entryplace, functionplace or
/// recordplace); a place of scope -1 stands for none.
template <class Place>
class flatindex {
 public:
  flatindex() = default;
  flatindex(const flatindex&) = delete;
  flatindex& operator=(const flatindex&) = delete;
  ~flatindex() { clear(); }

  /// The place under this hash that matches(place) accepts, or null. The
  /// callers index one place per key, so which of several would come first
  /// does not arise.
  template <class Matches>
  Place* find(uint64_t hash, Matches&& matches) {
    if (slots_ == nullptr) return nullptr;
    const auto tag = static_cast<uint32_t>(hash);
    if (!seen(tag)) return nullptr;
    if (waiting_.place.scope >= 0 && waiting_.tag == tag && matches(waiting_.place))
      return &waiting_.place;
    for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
      slot& s = slots_[i];
      if (s.place.scope < 0) return nullptr;
      if (s.tag == tag && matches(s.place)) return &s.place;
    }
  }
  /// Adds a place under its hash; the caller has checked it is not there.
  /// Throws std::bad_alloc.
  void insert(uint64_t hash, Place place);
  /// Forgets every place and gives the slots back.
  void clear() noexcept;

 private:
  struct slot {
    uint32_t tag;
    Place place;  // scope -1: a free slot
  };
  void grow();
  void rehash(std::size_t oldsize);
  bool put(uint32_t tag, Place place, bool wrap = true);
  void mark(uint32_t tag) { filter_[(tag & mask_) / slotsperword] |= bits(tag); }

  // Two bits of one filter word per hash: the word of the slot range the
  // hash starts in, the bits from a multiplicative mix of the whole tag.
  static constexpr std::size_t slotsperword = 32;
  static uint64_t bits(uint32_t tag) {
    const uint32_t mixed = tag * 0x9e3779b9u;
    return uint64_t{1} << (mixed >> 26) | uint64_t{1} << (mixed >> 20 & 63);
  }
  bool seen(uint32_t tag) const {
    const uint64_t b = bits(tag);
    return (filter_[(tag & mask_) / slotsperword] & b) == b;
  }

  static constexpr slot freeslot = {0, Place{-1}};
  static_assert(sizeof(slot) == 4 + sizeof(Place), "a slot is a tag and a place, nothing more");

  slot* slots_ = nullptr;
  uint64_t* filter_ = nullptr;  // (mask_ + 1) / slotsperword words, a block of its own
  slot waiting_ = freeslot;     // the newest entry, not in the slots yet
  std::size_t mask_ = 0;  // the slot count less one
  std::size_t count_ = 0;
};

/// FNV-1a over the bytes, optionally blind to letter case. The low bits
/// pick the slot, so the result is mixed once more at the end.
template <bool folded>
uint64_t namehash(std::string_view name, uint64_t seed = 0) {
  uint64_t h = 0xcbf29ce484222325u ^ seed;
  for (const char c : name) {
    auto byte = static_cast<unsigned char>(c);
    // Blind to case, the hash sets the bit that tells a capital from its
    // small letter in every byte: names that differ only in the case of
    // their letters hash alike, and a name's bytes (letters, digits, "_")
    // meet no other byte so. Cheaper than folding A to Z alone, which the
    // comparison of the names does.
    if (folded) byte |= 0x20;
    h = (h ^ byte) * 0x100000001b3u;
  }
  return h ^ (h >> 29);
}

}  // namespace brelt
