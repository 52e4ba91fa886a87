#include "model/flatindex.hpp"

#include <new>

#include "model/memory.hpp"

namespace brelt {

namespace {
// The slots and, behind them, the filter: one block.
std::size_t blockbytes(std::size_t slots, std::size_t slotsize, std::size_t slotsperword) {
  return slots * slotsize + slots / slotsperword * sizeof(uint64_t);
}
}  // namespace

void flatindex::put(uint32_t tag, entryplace place) {
  mark(tag);
  std::size_t i = tag & mask_;
  while (slots_[i].place.scope >= 0) i = (i + 1) & mask_;
  slots_[i] = {tag, place};
}

void flatindex::grow() {
  slot* const old = slots_;
  const std::size_t oldsize = old == nullptr ? 0 : mask_ + 1;
  const std::size_t size = oldsize == 0 ? 64 : 2 * oldsize;
  if (size > SIZE_MAX / 4 / sizeof(slot)) throw std::bad_alloc();
  char* const block = memory::acquire(blockbytes(size, sizeof(slot), slotsperword));
  slots_ = reinterpret_cast<slot*>(block);
  filter_ = reinterpret_cast<uint64_t*>(block + size * sizeof(slot));
  mask_ = size - 1;
  for (std::size_t i = 0; i < size; ++i) slots_[i] = freeslot;
  for (std::size_t i = 0; i < size / slotsperword; ++i) filter_[i] = 0;
  for (std::size_t i = 0; i < oldsize; ++i)
    if (old[i].place.scope >= 0) put(old[i].tag, old[i].place);
  if (waiting_.place.scope >= 0) put(waiting_.tag, waiting_.place);
  waiting_ = freeslot;
  memory::release(reinterpret_cast<char*>(old), blockbytes(oldsize, sizeof(slot), slotsperword));
}

void flatindex::insert(uint64_t hash, entryplace place) {
  if (slots_ == nullptr || 2 * (count_ + 1) > mask_ + 1) grow();
  if (waiting_.place.scope >= 0) put(waiting_.tag, waiting_.place);
  const auto tag = static_cast<uint32_t>(hash);
  waiting_ = {tag, place};
  mark(tag);
#if defined(__GNUC__)
  __builtin_prefetch(slots_ + (tag & mask_), 1);
#endif
  ++count_;
}

void flatindex::clear() noexcept {
  if (slots_ != nullptr)
    memory::release(reinterpret_cast<char*>(slots_), blockbytes(mask_ + 1, sizeof(slot), slotsperword));
  slots_ = nullptr;
  filter_ = nullptr;
  waiting_ = freeslot;
  mask_ = 0;
  count_ = 0;
}

}  // namespace brelt
