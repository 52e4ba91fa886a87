#include "driver/outfile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/descriptors.hpp"
#include "driver/signals.hpp"
#include "driver/paths.hpp"
#include "emitter/filecopy.hpp"
#include "emitter/scriptwriter.hpp"

namespace brelt {

namespace {

int maketemp(std::string& name) {
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemp(buffer.data());
  if (fd >= 0) name.assign(buffer.data());
  return fd;
}

// A file name longer than the folder allows cannot become the output, even
// when a shorter temporary name fits.
bool nametoolong(const std::string& outname) {
  if (outname.size() >= PATH_MAX) return true;  // no system call takes it
  const std::size_t slash = outname.rfind('/');
  const std::size_t length = outname.size() - (slash == std::string::npos ? 0 : slash + 1);
  const long limit = pathconf(folderof(outname).c_str(), _PC_NAME_MAX);
  return limit > 0 && length > static_cast<std::size_t>(limit);
}

unsigned creationmode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// A file without a name in folder, or -1 where the file system has none.
int unnamedfile(const std::string& folder, int access) {
#ifdef O_TMPFILE
  return ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600);
#else
  (void)folder;
  (void)access;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool nounnamedfiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A file without a name in folder: unnamed where the file system allows,
// else a file created and unlinked at once.
int scratchfile(const std::string& folder) {
  const int unnamed = unnamedfile(folder, O_RDWR);
  if (unnamed >= 0 || !nounnamedfiles(errno)) return unnamed;
  std::string name = folder + "/brelt.spool-XXXXXX";
  const signalsheld held;  // no signal between its creation and its unlink
  const int fd = maketemp(name);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}


// Gives the unnamed file open as fd the name given; false where the file
// system or the process's rights do not allow it (errno says why).
bool linkunnamed(int fd, const std::string& name) {
  if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, path, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Whether an unnamed file can be linked in at the commit: by its descriptor
// alone with the right to, else through /proc.
bool canlinkunnamed() { return geteuid() == 0 || access("/proc/self/fd", X_OK) == 0; }

// Links the unnamed file in under a name for the moment between link and
// rename, unused so far, and gives it in aside: the output's name with a
// random suffix, or a short one in its folder when that is too long. False
// when none could be had (errno says why).
bool linkaside(int fd, const std::string& outname, std::string& aside) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  struct timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  auto seed = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[7];
    for (char& letter : suffix) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      letter = letters[(seed >> 33) % (sizeof letters - 1)];
    }
    suffix[6] = '\0';
    aside = outname + ".tmp-" + suffix;
    if (linkunnamed(fd, aside)) return true;
    if (errno == ENAMETOOLONG) {
      aside = folderof(outname) + "/brelt.tmp-" + suffix;
      if (linkunnamed(fd, aside)) return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::string temporaryfolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

bool outfile::openthrough(const std::string& outname, int alias, int sourcefd) {
  // A descriptor that was closed when the run began holds only a
  // placeholder (driver/descriptors.hpp): the commit fails with the write error.
  closedatstart_ = wasclosed(alias);
  if (closedatstart_) return true;
  if (outname == standardoutput) {
    target_ = STDOUT_FILENO;
  } else {
    target_ = ::open(outname.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    // A socket behind a descriptor of this process cannot be opened anew.
    if (target_ < 0 && errno == ENXIO && alias >= 0) target_ = fcntl(alias, F_DUPFD_CLOEXEC, 0);
    if (target_ < 0) return false;
    closetarget_ = true;
  }
  struct stat info;
  if (fstat(target_, &info) != 0) return false;
  if (S_ISREG(info.st_mode)) {
    // A regular file behind a descriptor's name: the script is added at its
    // end, as a write to the descriptor would, never over what it holds.
    struct stat source;
    if (sourcefd >= 0 && fstat(sourcefd, &source) == 0 && samefile(info, source)) return false;
    if (closetarget_) fcntl(target_, F_SETFL, fcntl(target_, F_GETFL) | O_APPEND);
  }
  fd_ = scratchfile(temporaryfolder());  // -1: the script waits in memory
  return true;
}

bool outfile::open(const std::string& outname, int sourcefd) {
  outname_ = outname;
  throughstdout_ = outname == standardoutput;
  if (outname.empty() || nametoolong(outname)) return false;
  if (throughstdout_) return openthrough(outname, STDOUT_FILENO, -1);
  const int alias = descriptoralias(outname);
  if (alias != -1) return openthrough(outname, alias, sourcefd);
  struct stat existing;
  existed_ = stat(outname.c_str(), &existing) == 0;
  if (existed_) {
    if (S_ISDIR(existing.st_mode)) return false;
    if (!S_ISREG(existing.st_mode)) return openthrough(outname, -1, sourcefd);
    if (access(outname.c_str(), W_OK) != 0) return false;
    mode_ = existing.st_mode & 07777;  // an overwritten script keeps its permissions
  } else {
    mode_ = creationmode();
  }
  struct stat named, source;
  // The source under another name is refused; a link to it is replaced.
  if (sourcefd >= 0 && lstat(outname.c_str(), &named) == 0 && fstat(sourcefd, &source) == 0 &&
      samefile(named, source))
    return false;
  // A file without a name, which only the commit links in: however the run
  // ends before, even by SIGKILL, it leaves nothing behind.
  if (canlinkunnamed()) {
    fd_ = unnamedfile(folderof(outname), O_RDWR);
    if (fd_ >= 0 || !nounnamedfiles(errno)) return fd_ >= 0;
  }
  // Else a temporary file named after the output, so that a file left by a
  // killed run is recognised; a shorter name when the output's name is
  // already near the length limit.
  const signalsheld held;
  if (slot_ < 0) slot_ = taketemporary();
  tempname_ = outname + ".tmp-XXXXXX";
  fd_ = maketemp(tempname_);
  if (fd_ < 0 && errno == ENAMETOOLONG) {
    tempname_ = folderof(outname) + "/brelt.tmp-XXXXXX";
    fd_ = maketemp(tempname_);
  }
  if (fd_ < 0) tempname_.clear();
  settemporary(slot_, tempname_.c_str());
  return fd_ >= 0;
}

bool outfile::prepare(scriptwriter& script) {
  if (!script.flush()) {
    scratchfailed_ = through() && fd_ >= 0;
    return false;
  }
  if (through()) return !closedatstart_;
  return fchmod(fd_, mode_) == 0;
}

bool outfile::setaside() {
  if (through()) return true;
  // An existing output is replaced by a rename from a name beside it, which
  // is had now, so that the commit is that rename alone. (A new one is
  // linked in under its name at once.)
  const signalsheld held;
  if (tempname_.empty() && existed_) {
    if (slot_ < 0) slot_ = taketemporary();
    if (!linkaside(fd_, outname_, tempname_)) {
      tempname_.clear();
      return false;
    }
    settemporary(slot_, tempname_.c_str());
  }
  if (tempname_.empty()) return true;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  return closed;
}

bool outfile::commit(scriptwriter& script) {
  bool ok;
  if (through()) {
    scriptwriter copy(target_);
    appendwritten(copy, script);
    ok = copy.flush();
    if (closetarget_) ok = close(target_) == 0 && ok;
    target_ = -1;
  } else if (tempname_.empty()) {
    ok = linkunnamed(fd_, outname_);
    // Someone made a file of that name meanwhile: it is replaced as an
    // existing output is.
    if (!ok && errno == EEXIST) {
      if (slot_ < 0) slot_ = taketemporary();
      ok = linkaside(fd_, outname_, tempname_);
      if (ok) settemporary(slot_, tempname_.c_str());
      ok = ok && rename(tempname_.c_str(), outname_.c_str()) == 0;
    }
  } else {
    ok = rename(tempname_.c_str(), outname_.c_str()) == 0;
  }
  if (!ok) {
    discard();
    return false;
  }
  if (endatcommit_) std::_Exit(0);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  tempname_.clear();
  settemporary(slot_, nullptr);
  return true;
}

bool outfile::commit() {
  scriptwriter nothing;  // the script is in fd() already
  if (!prepare(nothing) || !setaside()) {
    discard();
    return false;
  }
  // From here on no signal ends the run: the output changes, and the status
  // is 0. One that came before the output changed ends it as usual.
  signalsheld held;
  if (held.pending()) {
    discard();
    return false;  // delivered once held lets go
  }
  if (!commit(nothing)) return false;
  held.forever();
  return true;
}

int outfile::unnamed() const {
  if (through()) return scratchfile(temporaryfolder());
  return unnamedfile(folderof(outname_), O_RDWR);
}

outfile::~outfile() {
  discard();
  releasetemporary(slot_);
}

void outfile::discard() {
  const signalsheld held;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (target_ >= 0 && closetarget_) close(target_);
  target_ = -1;
  if (!tempname_.empty()) unlink(tempname_.c_str());
  tempname_.clear();
  settemporary(slot_, nullptr);
}

}  // namespace brelt
