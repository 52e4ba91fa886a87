#include "emitter/scriptwriter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brelt {

scriptwriter::scriptwriter(int fd, std::size_t flushat)
    : fd_(fd), flushat_(flushat > 0 ? flushat : 1) {
  grow(fd_ != inmemory ? flushat_ : std::size_t{1} << 16);
}

// A buffer of at least the given size (the unflushed text moves along).
void scriptwriter::grow(std::size_t atleast) {
  const std::size_t used = static_cast<std::size_t>(next_ - buf_.get());
  std::unique_ptr<char[]> bigger(new char[atleast]);  // written before read: no zero fill
  if (used > 0) std::memcpy(bigger.get(), buf_.get(), used);
  buf_ = std::move(bigger);
  next_ = buf_.get() + used;
  limit_ = buf_.get() + atleast;
}

void scriptwriter::putslow(std::string_view text) {
  if (failed_) return;
  if (fd_ == inmemory) {
    const std::size_t used = static_cast<std::size_t>(next_ - buf_.get());
    const std::size_t capacity = static_cast<std::size_t>(limit_ - buf_.get());
    grow(std::max(2 * capacity, used + text.size() + 1));
    put(text);
    return;
  }
  // The flush point is reached: out goes the buffer filled up with the
  // text. A rest that fits waits in the buffer; a longer one is written
  // straight from where it lies.
  const std::size_t part = std::min(static_cast<std::size_t>(limit_ - next_), text.size());
  if (part > 0) std::memcpy(next_, text.data(), part);
  next_ += part;
  if (!flush()) return;
  const std::string_view rest = text.substr(part);
  if (rest.size() < static_cast<std::size_t>(limit_ - next_)) {
    std::memcpy(next_, rest.data(), rest.size());
    next_ += rest.size();
  } else {
    writeall(rest);
  }
}

void scriptwriter::fail() {
  failed_ = true;
  limit_ = next_;  // every later put takes the slow path and is dropped
}

void scriptwriter::writeall(std::string_view text) {
  if (fd_ == nowhere) return;
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      fail();
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
    flushed_ += static_cast<std::size_t>(written);
  }
}

bool scriptwriter::flush() {
  if (fd_ == inmemory || failed_) return !failed_;
  char* const start = buf_.get();
  const std::size_t used = static_cast<std::size_t>(next_ - start);
  next_ = start;
  writeall(std::string_view(start, used));
  return !failed_;
}

void scriptwriter::takeorigins(scriptwriter& from) {
  if (!keeporigins_) return;
  if (from.origins_.size() > origins_.size()) {
    // The spool of a large source holds most of the lines: the few before
    // them go in front of its, which are kept where they are, so that the
    // lines are not held twice over (oneline 100 MB with a line map: a peak
    // of 311 MiB when they were copied, 251 so).
    from.origins_.insert(from.origins_.begin(), origins_.begin(), origins_.end());
    origins_.swap(from.origins_);
  } else {
    origins_.insert(origins_.end(), from.origins_.begin(), from.origins_.end());
  }
  std::vector<int32_t>().swap(from.origins_);  // taken over: its memory back
}

}  // namespace brelt
