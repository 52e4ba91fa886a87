#include "emitter/filecopy.hpp"

#ifndef __EMSCRIPTEN__
#include <sys/mman.h>
#include <sys/sendfile.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace brelt {

namespace {

// The first size bytes of the file from, after what out's file holds. False,
// with nothing copied, where the kernel cannot copy between these two files
// (an old kernel, two file systems, an output opened for appending, a pipe).
bool copyfile(scriptwriter& out, int from, std::size_t size) {
#ifdef __EMSCRIPTEN__
  (void)out;
  (void)from;
  (void)size;
  return false;
#else
  loff_t at = 0;
  while (static_cast<std::size_t>(at) < size) {
    const ssize_t copied = copy_file_range(from, &at, out.fd(), nullptr, size - static_cast<std::size_t>(at), 0);
    if (copied > 0) {
      out.countwritten(static_cast<std::size_t>(copied));
      continue;
    }
    if (copied < 0 && errno == EINTR) continue;
    if (at == 0 && copied < 0 &&
        (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
         errno == EBADF || errno == ETXTBSY))
      return false;
    out.fail();  // a write error (EFBIG, ENOSPC, EIO) or a spool cut short
    return true;
  }
  return true;
#endif
}

// The same into an output that is not a regular file (standard output, a
// pipe, a device), where the kernel copies from a file with sendfile, so
// that the script passes through this process's memory once only: when it
// was written. False, with nothing copied, where it cannot.
bool sendfile(scriptwriter& out, int from, std::size_t size) {
#ifdef __EMSCRIPTEN__
  (void)out;
  (void)from;
  (void)size;
  return false;
#else
  off_t at = 0;
  while (static_cast<std::size_t>(at) < size) {
    const ssize_t sent = ::sendfile(out.fd(), from, &at, size - static_cast<std::size_t>(at));
    if (sent > 0) {
      out.countwritten(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (at == 0 && sent < 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) return false;
    out.fail();  // a write error (EPIPE, ENOSPC, EIO, EAGAIN) or a file cut short
    return true;
  }
  return true;
#endif
}

// The same where sendfile cannot (an output opened for appending, as a
// shell's >> does): the file mapped a window at a time and written from
// there, so that the bytes are not first copied out of it and then into a
// buffer. The windows bound what is mapped at once. False, with nothing
// copied, where the file cannot be mapped.
bool writemapped(scriptwriter& out, int from, std::size_t size) {
#ifdef __EMSCRIPTEN__
  (void)out;
  (void)from;
  (void)size;
  return false;
#else
  constexpr std::size_t window = std::size_t{256} << 10;
  for (std::size_t at = 0; at < size;) {
    const std::size_t length = std::min(window, size - at);
    void* const mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, from, static_cast<off_t>(at));
    if (mapped == MAP_FAILED) {
      if (at == 0) return false;
      out.fail();
      return true;
    }
    const char* bytes = static_cast<const char*>(mapped);
    for (std::size_t left = length; left > 0;) {
      const ssize_t written = ::write(out.fd(), bytes, left);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        munmap(mapped, length);
        out.fail();
        return true;
      }
      bytes += written;
      left -= static_cast<std::size_t>(written);
      out.countwritten(static_cast<std::size_t>(written));
    }
    munmap(mapped, length);
    at += length;
  }
  return true;
#endif
}

// The same by reading the file and putting what was read.
bool readfile(scriptwriter& out, int from, std::size_t size) {
  constexpr std::size_t chunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> block(new char[chunk]);  // written before read: no zero fill
  std::size_t at = 0;
  while (at < size && !out.failed()) {
    const ssize_t got = pread(from, block.get(), std::min(chunk, size - at), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out.put(std::string_view(block.get(), static_cast<std::size_t>(got)));
    at += static_cast<std::size_t>(got);
  }
  return !out.failed();
}

}  // namespace

void appendwritten(scriptwriter& out, scriptwriter& from) {
  out.takeorigins(from);
  if (out.failed()) return;
  if (from.fd() == scriptwriter::inmemory || !from.flush()) {
    if (from.failed()) {
      out.fail();
    } else {
      out.put(from.buffered());
    }
    return;
  }
  const std::size_t size = from.written();
  if (size == 0) return;
  if (out.fd() >= 0 && !out.flush()) return;
  if (!(out.fd() >= 0 && (copyfile(out, from.fd(), size) || sendfile(out, from.fd(), size) ||
                           writemapped(out, from.fd(), size))) &&
      !readfile(out, from.fd(), size))
    out.fail();
}

}  // namespace brelt
