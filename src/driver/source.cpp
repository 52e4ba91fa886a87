#include "driver/source.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/messages.hpp"
#include "driver/signals.hpp"
#include "scanner/scanner.hpp"

namespace brelt {
namespace {

// Where the source is mapped, for the bus-error handler.
const char* volatile mappedbegin = nullptr;
const char* volatile mappedend = nullptr;

// The SIGBUS handler: an access to a mapped source cut short ends the run
// as a failed read does, after the messages made so far. The fault comes
// from this thread's own reading of the source (in the scan, or a message
// copying a piece of it, whose buffer has not moved on yet), so the message
// stream can be flushed here. Any other bus error stays what it is.
extern "C" void onbuserror(int signum, siginfo_t* info, void*) {
  const auto* at = static_cast<const char*>(info->si_addr);
  if (at >= mappedbegin && at < mappedend) {
    constexpr std::string_view message = formatof(msg::readfailed).format;
    removetemporary();
    std::fflush(msgout);
    std::fflush(errout);
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    _exit(2);
  }
  signal(signum, SIG_DFL);  // the access is repeated and ends the process
}

// The source whose pages the scan gives back.
sourcetext* scanned = nullptr;

void releasescanned(const char* reached) { scanned->releasebehind(reached); }


}  // namespace

sourcetext::~sourcetext() {
  if (scanned == this) {
    scanned = nullptr;
    sourcepassed = nullptr;
  }
  if (!read_ && bytes_ != nullptr) {
    mappedbegin = nullptr;
    mappedend = nullptr;
    munmap(bytes_, size_);
  }
}

bool sourcetext::load(int fd, std::size_t filesize) {
  if (filesize > 0 && map(fd, filesize)) {
    // Standard input ends where reading it would have left it.
    if (fd == STDIN_FILENO) lseek(fd, static_cast<off_t>(filesize), SEEK_SET);
    return true;
  }
  return readall(fd, filesize);
}

bool sourcetext::map(int fd, std::size_t filesize) {
  // Not populated: the pages come in as the scan reaches them, and go again
  // once it has passed them (see releasebehind), so the source never
  // stands whole in memory beside the model.
  constexpr int flags = MAP_PRIVATE;
  void* mapped = mmap(nullptr, filesize, PROT_READ, flags, fd, 0);
  if (mapped == MAP_FAILED) return false;
  struct stat now;
  char beyond;
  // More than was mapped: the file is growing, and reading takes all of it.
  if (fstat(fd, &now) != 0 || static_cast<std::size_t>(now.st_size) != filesize ||
      pread(fd, &beyond, 1, static_cast<off_t>(filesize)) != 0) {
    munmap(mapped, filesize);
    return false;
  }
  struct sigaction action{};
  action.sa_sigaction = onbuserror;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, nullptr);
  bytes_ = static_cast<char*>(mapped);
  size_ = filesize;
  released_ = bytes_;
  mappedbegin = bytes_;
  mappedend = bytes_ + size_;
  return true;
}

void sourcetext::releasebehind(const char* reached) noexcept {
  if (read_ || reached - bytes_ < static_cast<std::ptrdiff_t>(YYLMAX)) return;
  static const auto pagesize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto upto = reinterpret_cast<const char*>(
      reinterpret_cast<std::uintptr_t>(reached - YYLMAX) & ~(pagesize - 1));
  if (upto <= released_) return;
  madvise(const_cast<char*>(released_), static_cast<std::size_t>(upto - released_), MADV_DONTNEED);
  released_ = upto;
}

void sourcetext::grow(std::size_t capacity) {
  std::unique_ptr<char[]> grown(new char[capacity]);  // written before read: no zero fill
  if (size_ > 0) std::memcpy(grown.get(), bytes_, size_);
  read_ = std::move(grown);
  bytes_ = read_.get();
  capacity_ = capacity;
}

bool sourcetext::readall(int fd, std::size_t sizehint) {
  // The size is only a hint (the file may grow meanwhile); a pipe or device
  // starts small and doubles.
  grow(std::max<std::size_t>(sizehint + 1, std::size_t{1} << 16));
  // A regular file is read to its end, however it grew; anything else up
  // to the limit and a byte beyond, which tells that there is more.
  const std::size_t most = sizehint > 0 ? SIZE_MAX - 1 : readlimit + 1;
  for (;;) {
    if (size_ >= most) {
      toolarge_ = true;
      return false;
    }
    // The last step to the limit goes there at once, so that the buffer is
    // copied no more than once at that size.
    if (capacity_ - size_ < 2) grow(2 * capacity_ > most / 2 ? most + 1 : 2 * capacity_);
    const ssize_t got = read(fd, bytes_ + size_, std::min(capacity_ - 1, most) - size_);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_ += static_cast<std::size_t>(got);
  }
}

int opensource(const char* path, std::size_t& size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return -1;
  }
  size = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
  return fd;
}

int openstdin(bool closed, std::size_t& size) {
  struct stat info;
  if (closed || fstat(STDIN_FILENO, &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  size = S_ISREG(info.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0
             ? static_cast<std::size_t>(info.st_size)
             : 0;
  return STDIN_FILENO;
}

void sourcetext::releaseasscanned() {
  scanned = this;
  sourcepassed = releasescanned;
}

}  // namespace brelt
