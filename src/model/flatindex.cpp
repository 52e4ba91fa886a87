#include "model/flatindex.hpp"

#include <new>
#include <vector>

#include "model/memory.hpp"

namespace brelt {

static_assert(sizeof(entryplace) == 8, "an entry's place must stay two words");

namespace {
std::size_t filterbytes(std::size_t slots, std::size_t slotsperword) {
  return slots / slotsperword * sizeof(uint64_t);
}
}  // namespace

// Into the first free slot from the tag's own; false (and nothing changes)
// when the search would go past the last slot and wrap is false.
template <class Place>
bool flatindex<Place>::put(uint32_t tag, Place place, bool wrap) {
  std::size_t i = tag & mask_;
  while (slots_[i].place.scope >= 0) {
    if (i == mask_ && !wrap) return false;
    i = (i + 1) & mask_;
  }
  mark(tag);
  slots_[i] = {tag, place};
  return true;
}

// The slots of the old size are the first half of the new array now, every
// filter bit is clear, and the second half is free. Each entry moves to its
// place under the new size, one cluster after another from a free slot on,
// so that every slot an entry passes on its way holds an entry that has
// moved already and stays where it is: an entry moves back within its own
// cluster or up into the second half, which holds moved entries only. An
// entry whose way would wrap round into the first half, where entries still
// to move may stand, goes in last, once the array is whole again.
template <class Place>
void flatindex<Place>::rehash(std::size_t oldsize) {
  std::size_t start = 0;
  while (slots_[start].place.scope >= 0) ++start;  // at most 3/4 full: one is free
  std::vector<slot> wrapped;
  for (std::size_t n = 1; n <= oldsize; ++n) {
    const std::size_t i = (start + n) & (oldsize - 1);
    if (slots_[i].place.scope < 0) continue;
    const slot moving = slots_[i];
    slots_[i] = freeslot;
    if (!put(moving.tag, moving.place, false)) wrapped.push_back(moving);
  }
  for (const slot& s : wrapped) put(s.tag, s.place);
}

template <class Place>
void flatindex<Place>::grow() {
  const std::size_t oldsize = slots_ == nullptr ? 0 : mask_ + 1;
  const std::size_t size = oldsize == 0 ? 64 : 2 * oldsize;
  if (size > SIZE_MAX / 4 / sizeof(slot)) throw std::bad_alloc();
  // The new filter first: when it cannot be had, nothing has changed.
  auto* const filter = reinterpret_cast<uint64_t*>(memory::acquire(filterbytes(size, slotsperword)));
  try {
    slots_ = reinterpret_cast<slot*>(memory::regrow(reinterpret_cast<char*>(slots_),
                                                    oldsize * sizeof(slot), size * sizeof(slot)));
  } catch (const std::bad_alloc&) {
    memory::release(reinterpret_cast<char*>(filter), filterbytes(size, slotsperword));
    throw;
  }
  memory::release(reinterpret_cast<char*>(filter_), filterbytes(oldsize, slotsperword));
  memory::preferhugepages(reinterpret_cast<char*>(slots_), size * sizeof(slot));
  memory::preferhugepages(reinterpret_cast<char*>(filter), filterbytes(size, slotsperword));
  filter_ = filter;
  mask_ = size - 1;
  for (std::size_t i = oldsize; i < size; ++i) slots_[i] = freeslot;
  for (std::size_t i = 0; i < size / slotsperword; ++i) filter_[i] = 0;
  if (oldsize > 0) rehash(oldsize);
  if (waiting_.place.scope >= 0) put(waiting_.tag, waiting_.place);
  waiting_ = freeslot;
}

template <class Place>
void flatindex<Place>::insert(uint64_t hash, Place place) {
  if (slots_ == nullptr || 4 * (count_ + 1) > 3 * (mask_ + 1)) grow();
  if (waiting_.place.scope >= 0) put(waiting_.tag, waiting_.place);
  const auto tag = static_cast<uint32_t>(hash);
  waiting_ = {tag, place};
  mark(tag);
#if defined(__GNUC__)
  __builtin_prefetch(slots_ + (tag & mask_), 1);
#endif
  ++count_;
}

template <class Place>
void flatindex<Place>::clear() noexcept {
  if (slots_ != nullptr) {
    memory::release(reinterpret_cast<char*>(slots_), (mask_ + 1) * sizeof(slot));
    memory::release(reinterpret_cast<char*>(filter_), filterbytes(mask_ + 1, slotsperword));
  }
  slots_ = nullptr;
  filter_ = nullptr;
  waiting_ = freeslot;
  mask_ = 0;
  count_ = 0;
}

template class flatindex<entryplace>;
template class flatindex<functionplace>;
template class flatindex<recordplace>;

}  // namespace brelt
