#pragma once
// A hash index over records kept elsewhere (a vector, a list of scopes): one
// flat array of (hash, record number) pairs with linear probing. A lookup
// touches one or two cache lines and an insert allocates nothing but the
// occasional doubling, which matters with hundreds of thousands of names.
//
// With that many names the slot array is megabytes, far out of the cache,
// and most declarations bring a name not there yet. So a bit array of a
// thirty-second of its size remembers which hashes were indexed: a hash it
// has never seen is answered without touching the slots. And an insert does
// not wait for its slot's cache line (see insert).
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/blocks.hpp"

namespace brelt {

class flatindex {
 public:
  static constexpr uint32_t none = UINT32_MAX;

  /// The record with this hash that matches(record) accepts, or none. The
  /// callers index one record per key, so which of several would come first
  /// does not arise.
  template <class Matches>
  uint32_t find(uint64_t hash, Matches&& matches) const {
    const auto tag = static_cast<uint32_t>(hash);
    // The slot's line is asked for before the filter is read: for a name that
    // is there the two waits overlap, and for one that is not, the insert
    // that usually follows needs the line anyway.
    __builtin_prefetch(slots_.data() + (tag & mask_));
    if (!seen(tag)) return none;
    for (const slot& s : waiting_)
      if (s.record != none && s.tag == tag && matches(s.record)) return s.record;
    for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
      const slot& s = slots_[i];
      if (s.record == none) return none;
      if (s.tag == tag && matches(s.record)) return s.record;
    }
  }

  /// Adds a record under its hash; the caller has checked it is not there.
  /// The slot is written a few inserts later: the new record waits while its
  /// cache line is fetched, and the oldest waiting one, whose line came in
  /// meanwhile, takes its place.
  void insert(uint64_t hash, uint32_t record) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const auto tag = static_cast<uint32_t>(hash);
    slot& oldest = waiting_[next_];
    if (oldest.record != none) place(oldest.tag, oldest.record);
    oldest = {tag, record};
    next_ = (next_ + 1) % waiting_.size();
    __builtin_prefetch(&slots_[tag & mask_], 1);
    mark(tag);
    ++count_;
  }

  /// Points the entry of an indexed record at another record with the same hash.
  template <class Matches>
  void replace(uint64_t hash, Matches&& matches, uint32_t record) {
    const auto tag = static_cast<uint32_t>(hash);
    for (slot& s : waiting_) {
      if (s.record != none && s.tag == tag && matches(s.record)) {
        s.record = record;
        return;
      }
    }
    for (std::size_t i = tag & mask_;; i = (i + 1) & mask_) {
      slot& s = slots_[i];
      if (s.tag == tag && matches(s.record)) {
        s.record = record;
        return;
      }
    }
  }

  void clear() {
    decltype(slots_)().swap(slots_);
    decltype(seen_)().swap(seen_);
    waiting_.fill(slot{});
    mask_ = 0;
    count_ = 0;
  }

 private:
  struct slot {
    uint32_t tag = 0;
    uint32_t record = none;  // none: free
  };

  // Two bits of one filter word per hash: the word from the slot the hash
  // starts at, the bits from a multiplicative mix of the whole tag.
  uint64_t bits(uint32_t tag) const {
    const uint32_t mixed = tag * 0x9e3779b9u;
    return uint64_t{1} << (mixed >> 26) | uint64_t{1} << (mixed >> 20 & 63);
  }
  // 32 slots share a word. On a million slots, a filter half this size lets
  // three times as many absent names through and was slower; twice this
  // size gained nothing measurable.
  static constexpr std::size_t slotsperword = 32;
  std::size_t word(uint32_t tag) const { return (tag & mask_) / slotsperword; }
  bool seen(uint32_t tag) const {
    if (seen_.empty()) return false;
    const uint64_t b = bits(tag);
    return (seen_[word(tag)] & b) == b;
  }
  void mark(uint32_t tag) { seen_[word(tag)] |= bits(tag); }

  void place(uint32_t tag, uint32_t record) {
    std::size_t i = tag & mask_;
    while (slots_[i].record != none) i = (i + 1) & mask_;
    slots_[i] = {tag, record};
  }

  void grow() {
    decltype(slots_) old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), slot{});
    mask_ = slots_.size() - 1;
    seen_.assign(slots_.size() / slotsperword, 0);
    const auto keep = [this](const slot& s) {
      if (s.record == none) return;
      place(s.tag, s.record);
      mark(s.tag);
    };
    for (const slot& s : old) keep(s);
    for (const slot& s : std::exchange(waiting_, {})) keep(s);
  }

  std::vector<slot, blockallocator<slot>> slots_;
  std::vector<uint64_t, blockallocator<uint64_t>> seen_;
  // Inserted records whose slots are not written yet.
  std::array<slot, 8> waiting_{};
  std::size_t next_ = 0;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

/// FNV-1a over the bytes, optionally with A to Z folded to lower case. The
/// low bits pick the slot, so the result is mixed once more at the end.
template <bool folded>
uint64_t namehash(std::string_view name, uint64_t seed = 0) {
  uint64_t h = 0xcbf29ce484222325u ^ seed;
  for (const char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (folded && byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
    h = (h ^ byte) * 0x100000001b3u;
  }
  return h ^ (h >> 29);
}

}  // namespace brelt
