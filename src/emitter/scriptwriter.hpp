#pragma once
// The buffered writer the script goes through: the emitter's stream, the
// spools of a large source, and the copy of a finished script into its
// output (copying between writers is emitter/filecopy.hpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/shortcopy.hpp"

namespace brelt {

/// Where the script goes: one large buffer, flushed to a file descriptor when
/// it fills up (inmemory keeps everything, for tests and the server; nowhere
/// drops each buffer where another would be written, for --check). A failed
/// write is remembered and later writes are dropped.
class scriptwriter {
 public:
  static constexpr int inmemory = -1;
  static constexpr int nowhere = -2;
  explicit scriptwriter(int fd = inmemory, std::size_t flushat = 1 << 20);
  scriptwriter(const scriptwriter&) = delete;
  scriptwriter& operator=(const scriptwriter&) = delete;
  /// Appends text; the emitter calls this for every piece of every line, so
  /// the case where it fits stays inline.
  void put(std::string_view text) {
    if (text.size() < static_cast<std::size_t>(limit_ - next_)) {
      copyshort(next_, text.data(), text.size());
      next_ += text.size();
    } else {
      putslow(text);
    }
  }
  void put(char c) {
    if (limit_ - next_ > 1) {
      *next_++ = c;
    } else {
      putslow(std::string_view(&c, 1));
    }
  }
  /// Room for exactly n more bytes, to be filled by the caller, when the
  /// buffer has it without reaching its flush point; else null (put then).
  char* room(std::size_t n) {
    if (n >= static_cast<std::size_t>(limit_ - next_)) return nullptr;
    char* at = next_;
    next_ += n;
    return at;
  }
  /// Writes out what is buffered; false when any write has failed.
  bool flush();
  bool failed() const { return failed_; }
  /// Marks the writer failed: later writes are dropped (a copy into its
  /// file that failed, emitter/filecopy.hpp).
  void fail();
  /// The descriptor written to, or inmemory or nowhere.
  int fd() const { return fd_; }
  /// Bytes written to fd so far.
  std::size_t written() const { return flushed_; }
  /// Counts n bytes that went into fd by another way (a copy between files).
  void countwritten(std::size_t n) { flushed_ += n; }
  /// When this writer keeps origins, appends those of from, which then
  /// keeps none.
  void takeorigins(scriptwriter& from);
  /// From now on, keeps the source line of every script line written
  /// (origins), and takes over those of the writers appended to it
  /// (emitter/filecopy.hpp).
  void keeporigins() { keeporigins_ = true; }
  bool keepsorigins() const { return keeporigins_; }
  /// Notes the source line that the next script line comes from; the
  /// emitter calls it once for every line it writes.
  void origin(int32_t line) {
    if (keeporigins_) origins_.push_back(line);
  }
  /// One source line per script line written so far (keeporigins).
  const std::vector<int32_t>& origins() const { return origins_; }
  /// Everything written so far (inmemory), or the unflushed rest.
  std::string_view buffered() const {
    return std::string_view(buf_.get(), static_cast<std::size_t>(next_ - buf_.get()));
  }

 private:
  void putslow(std::string_view text);
  void grow(std::size_t atleast);
  void writeall(std::string_view text);

  std::unique_ptr<char[]> buf_;
  char* next_ = nullptr;
  // Where the buffer must be written out (fd >= 0) or grown (fd < 0); a put
  // stays strictly below it.
  char* limit_ = nullptr;
  int fd_;
  std::size_t flushat_;
  std::size_t flushed_ = 0;  // bytes written to fd so far
  bool failed_ = false;
  bool keeporigins_ = false;
  std::vector<int32_t> origins_;
};

}  // namespace brelt
