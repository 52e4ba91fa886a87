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

#ifndef __EMSCRIPTEN__
// Moves the first size bytes of a file into out by a call of the kernel's,
// so that they pass through this process's memory once only: when they were
// written. step(done) moves what it can from offset done on and says how many
// bytes it moved. False, with nothing copied, where the first step fails with
// an error that refused says means the kernel cannot copy between the two
// files; any other failure fails out.
template <typename Step, typename Refused>
bool kernelcopy(scriptwriter& out, std::size_t size, Step step, Refused refused) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = step(done, size - done);
    if (moved > 0) {
      out.countwritten(static_cast<std::size_t>(moved));
      done += static_cast<std::size_t>(moved);
      continue;
    }
    if (moved < 0 && errno == EINTR) continue;
    if (done == 0 && moved < 0 && refused(errno)) return false;
    out.fail();  // a write error (EFBIG, ENOSPC, EIO, EPIPE, EAGAIN) or a file cut short
    return true;
  }
  return true;
}

// The first size bytes of the file from, after what out's file holds. False,
// with nothing copied, where the kernel cannot copy between these two files
// (an old kernel, two file systems, an output opened for appending, a pipe).
bool copyfile(scriptwriter& out, int from, std::size_t size) {
  return kernelcopy(
      out, size,
      [&](std::size_t done, std::size_t left) {
        loff_t at = static_cast<loff_t>(done);
        return copy_file_range(from, &at, out.fd(), nullptr, left, 0);
      },
      [](int error) {
        return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF ||
               error == ETXTBSY;
      });
}

// The same into an output that is not a regular file (standard output, a
// pipe, a device), where the kernel copies from a file with sendfile. False,
// with nothing copied, where it cannot.
bool sendfile(scriptwriter& out, int from, std::size_t size) {
  return kernelcopy(
      out, size,
      [&](std::size_t done, std::size_t left) {
        off_t at = static_cast<off_t>(done);
        return ::sendfile(out.fd(), from, &at, left);
      },
      [](int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; });
}

// The same where sendfile cannot (an output opened for appending, as a
// shell's >> does): the file mapped a window at a time and written from
// there, so that the bytes are not first copied out of it and then into a
// buffer. The windows bound what is mapped at once. False, with nothing
// copied, where the file cannot be mapped.
bool writemapped(scriptwriter& out, int from, std::size_t size) {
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
}
#endif

// The file's first size bytes into out without passing through a buffer of
// this process, by the first way the system allows; false, with nothing
// copied, where none does (and always in the browser, which has none).
bool copydirect(scriptwriter& out, int from, std::size_t size) {
#ifdef __EMSCRIPTEN__
  (void)out;
  (void)from;
  (void)size;
  return false;
#else
  return copyfile(out, from, size) || sendfile(out, from, size) || writemapped(out, from, size);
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
  if (!(out.fd() >= 0 && copydirect(out, from.fd(), size)) && !readfile(out, from.fd(), size)) out.fail();
}

}  // namespace brelt
