#pragma once
// The arrays of the model: command lists and tables of variables or
// parameters. A large source has hundreds of thousands of them, so their
// memory is the model's own, not the heap's (bump arenas of large blocks, see
// model/arenas.hpp): the array being filled grows where it is, without a copy, and
// all of it goes at once in killtree. An array lasts until killtree.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace brelt {

template <class T>
class table {
 public:
  table() = default;
  table(const table&) = delete;
  table& operator=(const table&) = delete;
  ~table() { std::destroy_n(data_, size_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  /// Appends value; throws std::bad_alloc.
  void push_back(T value) {
    if (size_ == capacity_) grow();
    ::new (static_cast<void*>(data_ + size_)) T(std::move(value));
    ++size_;
  }
  /// Gives the room beyond the last element back to the arena, when this
  /// array is the arena's newest piece (a finished function's arrays are).
  void shrink_to_fit() noexcept;
  /// Exchanges the contents of two arrays of the same arena.
  void swap(table& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  /// Empties the array and forgets its room, which the arena is about to
  /// take back with every other piece (see memory::arena::rewind).
  void drop() noexcept {
    std::destroy_n(data_, size_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  // Twice the room, where the array is when it can be, else in a new piece.
  void grow();

  T* data_ = nullptr;
  uint32_t size_ = 0;  // a large source has hundreds of thousands of arrays: two words each
  uint32_t capacity_ = 0;
};

}  // namespace brelt
