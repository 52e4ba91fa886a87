#include "driver/outfile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emitter/emitter.hpp"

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

// The temporary files a signal handler must remove: the script's and the
// line map's. A handler may not allocate, so the names are kept in fixed
// buffers; signals are blocked while one changes.
constexpr int tempslots = 2;
char pendingtemp[tempslots][PATH_MAX + 1];
volatile sig_atomic_t havetemp[tempslots] = {};
bool slottaken[tempslots] = {};
constexpr int cleanupsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

extern "C" void removetemp(int signum) {
  removetemporary();
  signal(signum, SIG_DFL);
  raise(signum);
}

// Holds the clean-up signals back for as long as it lives.
class signalsheld {
 public:
  signalsheld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signum : cleanupsignals) sigaddset(&held, signum);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~signalsheld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  signalsheld(const signalsheld&) = delete;
  signalsheld& operator=(const signalsheld&) = delete;

 private:
  sigset_t saved_;
};

void settemp(int slot, const std::string& name) {
  if (slot < 0) return;
  havetemp[slot] = 0;
  if (name.empty() || name.size() > PATH_MAX) return;
  std::memcpy(pendingtemp[slot], name.c_str(), name.size() + 1);
  havetemp[slot] = 1;
}

// A free slot, or -1 (then a signal leaves the temporary file behind).
int takeslot() {
  for (int slot = 0; slot < tempslots; ++slot) {
    if (!slottaken[slot]) {
      slottaken[slot] = true;
      return slot;
    }
  }
  return -1;
}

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

// A file without a name in folder: O_TMPFILE where the file system has it,
// else a file created and unlinked at once.
int unnamedin(const std::string& folder) {
#ifdef O_TMPFILE
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return unnamed;
#endif
  std::string name = folder + "/brelt.spool-XXXXXX";
  const int fd = maketemp(name);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

std::string temporaryfolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

}  // namespace

bool outfile::openthrough(const std::string& outname, int alias, int sourcefd) {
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
  fd_ = unnamedin(temporaryfolder());  // -1: the script waits in memory
  return true;
}

bool outfile::open(const std::string& outname, int sourcefd) {
  outname_ = outname;
  if (outname.empty() || nametoolong(outname)) return false;
  if (outname == standardoutput) return openthrough(outname, STDOUT_FILENO, -1);
  const int alias = descriptoralias(outname);
  if (alias != -1) return openthrough(outname, alias, sourcefd);
  struct stat existing;
  if (stat(outname.c_str(), &existing) == 0) {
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
  // Named after the output so that a file left by a killed run is recognised;
  // a shorter name when the output's name is already near the length limit.
  const signalsheld held;
  if (slot_ < 0) slot_ = takeslot();
  tempname_ = outname + ".tmp-XXXXXX";
  fd_ = maketemp(tempname_);
  if (fd_ < 0 && errno == ENAMETOOLONG) {
    tempname_ = folderof(outname) + "/brelt.tmp-XXXXXX";
    fd_ = maketemp(tempname_);
  }
  if (fd_ < 0) tempname_.clear();
  settemp(slot_, tempname_);
  return fd_ >= 0;
}

bool outfile::commit(scriptwriter& script) {
  if (!script.flush()) return false;
  if (target_ < 0) return commit();
  scriptwriter through(target_);
  through.append(script);
  const bool ok = through.flush();
  if (closetarget_) close(target_);
  target_ = -1;
  return ok;
}

bool outfile::commit() {
  bool ok = fchmod(fd_, mode_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  const signalsheld held;
  ok = ok && rename(tempname_.c_str(), outname_.c_str()) == 0;
  if (ok) {
    tempname_.clear();
    settemp(slot_, tempname_);
  } else {
    discard();
  }
  return ok;
}

int outfile::unnamed() const {
  if (target_ >= 0) return unnamedin(temporaryfolder());
#ifdef O_TMPFILE
  return ::open(folderof(tempname_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  return -1;
#endif
}

void outfile::discard() {
  const signalsheld held;
  if (fd_ >= 0) close(fd_);
  if (target_ >= 0 && closetarget_) close(target_);
  target_ = -1;
  fd_ = -1;
  if (!tempname_.empty()) unlink(tempname_.c_str());
  tempname_.clear();
  settemp(slot_, tempname_);
}

outfile::~outfile() {
  discard();
  if (slot_ >= 0) slottaken[slot_] = false;
}

void removetemporary() {
  for (int slot = 0; slot < tempslots; ++slot)
    if (havetemp[slot]) unlink(pendingtemp[slot]);
}

void cleanuponsignals() {
  struct sigaction action{};
  action.sa_handler = removetemp;
  sigemptyset(&action.sa_mask);
  for (int signum : cleanupsignals) {
    struct sigaction current{};
    // A signal the caller ignores (nohup, a shell's background job) stays ignored.
    if (sigaction(signum, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signum, &action, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace brelt
