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

#include "driver/faults.hpp"
#include "emitter/scriptwriter.hpp"

namespace brelt {

std::string getoutfilename(std::string_view source) {
  const std::size_t slash = source.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dotc = source.find(".c", base);
  std::string name(source.substr(0, dotc));
  name += ".qsc";
  return name;
}

namespace {

std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

// The same file under two names. Through a mirror of another file system
// (a FUSE or network mount of the same folder) the device differs, but the
// inode, the size and the time of the last change stay the file's own.
bool samefile(const struct stat& a, const struct stat& b) {
  if (a.st_ino != b.st_ino) return false;
  return a.st_dev == b.st_dev || (a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
                                  a.st_ctim.tv_nsec == b.st_ctim.tv_nsec);
}

// /proc/PID/fd or /proc/PID/task/TID/fd: the folder of a process's
// descriptors. The PID of this process, or 0 for another one.
bool descriptorfolder(std::string_view folder, bool& own) {
  constexpr std::string_view proc = "/proc/";
  if (folder.substr(0, proc.size()) != proc) return false;
  folder.remove_prefix(proc.size());
  const std::size_t slash = folder.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view pid = folder.substr(0, slash);
  const std::string_view rest = folder.substr(slash);
  const bool task = rest.substr(0, 6) == "/task/" && rest.size() > 9 &&
                    rest.substr(rest.size() - 3) == "/fd" && rest.find('/', 6) == rest.size() - 3;
  if (rest != "/fd" && !task) return false;
  own = pid == "self" || pid == "thread-self" || pid == std::to_string(getpid());
  return true;
}

// The descriptor number N when outname leads, link by link, to one of the
// descriptors of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N);
// otherwise -1, or -2 for a descriptor of another process. Renaming onto
// such a name would replace a link of the system's, never reach the file.
int descriptoralias(const std::string& outname) {
  std::string path = outname;
  for (int hop = 0; hop < 40; ++hop) {
    const std::string folder = folderof(path);
    char real[PATH_MAX];
    bool own = false;
    if (realpath(folder.c_str(), real) != nullptr && descriptorfolder(real, own)) {
      if (!own) return -2;
      const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
      int number = 0;
      for (const char digit : name) {
        if (digit < '0' || digit > '9' || number > 1 << 20) return -2;
        number = 10 * number + (digit - '0');
      }
      return name.empty() ? -2 : number;
    }
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return -1;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return -1;
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : folder + "/" + target;
  }
  return -1;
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
  const int fd = maketemp(name);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

std::string temporaryfolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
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

// A name for the moment between link and rename, unused so far: the
// output's name with a random suffix, or a short one in its folder when
// that is too long. -1 when none could be had.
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

bool outfile::openthrough(const std::string& outname, int alias, int sourcefd) {
  if (outname == standardoutput) {
    if (wasclosed(STDOUT_FILENO)) return true;  // writing it fails: the write error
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
    fd_ = unnamedfile(folderof(outname), O_WRONLY);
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

bool outfile::commit(scriptwriter& script) {
  if (!script.flush()) return false;
  if (target_ < 0 && !throughstdout_) return commit();
  if (target_ < 0) return false;  // standard output was closed
  scriptwriter through(target_);
  through.append(script);
  bool ok = through.flush();
  if (closetarget_) ok = close(target_) == 0 && ok;
  target_ = -1;
  if (ok && endatcommit_) std::_Exit(0);
  return ok;
}

bool outfile::commit() {
  if (fchmod(fd_, mode_) != 0) {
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
  bool ok;
  if (tempname_.empty()) {
    // A new output is linked in under its name at once; an existing one is
    // replaced by a rename from a name beside it.
    ok = !existed_ && linkunnamed(fd_, outname_);
    if (!ok && slot_ < 0) slot_ = taketemporary();
    if (!ok && linkaside(fd_, outname_, tempname_)) {
      settemporary(slot_, tempname_.c_str());
      ok = close(fd_) == 0;
      fd_ = -1;
      ok = ok && rename(tempname_.c_str(), outname_.c_str()) == 0;
    }
  } else {
    ok = close(fd_) == 0;
    fd_ = -1;
    ok = ok && rename(tempname_.c_str(), outname_.c_str()) == 0;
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
  held.forever();
  return true;
}

int outfile::unnamed() const {
  if (target_ >= 0 || throughstdout_) return scratchfile(temporaryfolder());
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
