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

void scriptwriter::append(scriptwriter& spool) {
  if (keeporigins_) {
    origins_.insert(origins_.end(), spool.origins_.begin(), spool.origins_.end());
    std::vector<int32_t>().swap(spool.origins_);  // taken over: its memory back
  }
  if (failed_) return;
  if (spool.fd_ == inmemory || !spool.flush()) {
    if (spool.failed_) {
      fail();
    } else {
      put(spool.buffered());
    }
    return;
  }
  const std::size_t size = spool.flushed_;
  if (size == 0) return;
  if (fd_ >= 0 && !flush()) return;
  if (!(fd_ >= 0 && copyfile(spool.fd_, size)) && !readfile(spool.fd_, size)) fail();
}

// The first size bytes of the file from, after what this file holds. False,
// with nothing copied, where the kernel cannot copy between these two files
// (an old kernel, two file systems, an output opened for appending).
bool scriptwriter::copyfile(int from, std::size_t size) {
#ifdef __EMSCRIPTEN__
  (void)from;
  (void)size;
  return false;
#else
  loff_t at = 0;
  while (static_cast<std::size_t>(at) < size) {
    const ssize_t copied = copy_file_range(from, &at, fd_, nullptr, size - static_cast<std::size_t>(at), 0);
    if (copied > 0) {
      flushed_ += static_cast<std::size_t>(copied);
      continue;
    }
    if (copied < 0 && errno == EINTR) continue;
    if (at == 0 && copied < 0 &&
        (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
         errno == EBADF || errno == ETXTBSY))
      return false;
    fail();  // a write error (EFBIG, ENOSPC, EIO) or a spool cut short
    return true;
  }
  return true;
#endif
}

// The same by reading the spool through this writer's buffer.
bool scriptwriter::readfile(int from, std::size_t size) {
  std::size_t at = 0;
  while (at < size && !failed_) {
    if (limit_ - next_ < 2) {
      if (fd_ != inmemory) {
        if (!flush()) return false;
      } else {
        grow(2 * static_cast<std::size_t>(limit_ - buf_.get()));
      }
    }
    const std::size_t room = std::min(static_cast<std::size_t>(limit_ - next_) - 1, size - at);
    const ssize_t got = pread(from, next_, room, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    next_ += got;
    at += static_cast<std::size_t>(got);
  }
  return !failed_;
}

}  // namespace brelt
