#pragma once
// What the unit tests and the fuzzers share: streams that write into memory,
// the translator's message streams captured, and a concatenation.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/messages.hpp"

namespace brelt::testing {

/// A stream whose bytes stay in memory; text() reads what was written.
class memstream {
 public:
  memstream() : stream_(open_memstream(&buffer_, &length_)) {
    if (stream_ == nullptr) std::abort();
  }
  ~memstream() {
    std::fclose(stream_);
    std::free(buffer_);
  }
  memstream(const memstream&) = delete;
  memstream& operator=(const memstream&) = delete;

  std::FILE* get() { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, length_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  std::FILE* stream_;
};

/// While alive, msgout and errout write into memory; out() and err() read it.
class capture {
 public:
  capture() : savedout_(msgout), savederr_(errout) {
    msgout = out_.get();
    errout = err_.get();
  }
  ~capture() {
    msgout = savedout_;
    errout = savederr_;
  }
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;

  std::string out() { return out_.text(); }
  std::string err() { return err_.text(); }

 private:
  memstream out_;
  memstream err_;
  std::FILE* savedout_;
  std::FILE* savederr_;
};

/// A copy of a text that ends where a page ends, before a page that may not
/// be read: a read past the text's end faults at once instead of finding
/// whatever lies behind it.
class guarded {
 public:
  explicit guarded(std::string_view text) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    size_ = (text.size() + page - 1) / page * page + page;
    void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) std::abort();
    base_ = static_cast<char*>(mapped);
    char* fence = base_ + size_ - page;
    if (mprotect(fence, page, PROT_NONE) != 0) std::abort();
    char* at = fence - text.size();
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    view_ = std::string_view(at, text.size());
  }
  ~guarded() { munmap(base_, size_); }
  guarded(const guarded&) = delete;
  guarded& operator=(const guarded&) = delete;

  std::string_view view() const { return view_; }

 private:
  char* base_;
  std::size_t size_;
  std::string_view view_;
};

/// Concatenation without chains of operator+ on temporaries.
inline std::string join(std::initializer_list<std::string_view> parts) {
  std::string whole;
  for (std::string_view part : parts) whole += part;
  return whole;
}

}  // namespace brelt::testing
