#include "driver/outfile.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The temporary file a signal handler must remove. A handler may not
// allocate, so the name is kept in a fixed buffer; signals are blocked
// while it changes.
char pendingtemp[PATH_MAX + 1];
volatile sig_atomic_t havetemp = 0;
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

void settemp(const std::string& name) {
  havetemp = 0;
  if (name.empty() || name.size() > PATH_MAX) return;
  std::memcpy(pendingtemp, name.c_str(), name.size() + 1);
  havetemp = 1;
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

}  // namespace

bool outfile::open(const std::string& outname) {
  outname_ = outname;
  if (outname.empty() || nametoolong(outname)) return false;
  struct stat existing;
  if (stat(outname.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode) || access(outname.c_str(), W_OK) != 0) return false;
    mode_ = existing.st_mode & 07777;  // an overwritten script keeps its permissions
  } else {
    mode_ = creationmode();
  }
  // Named after the output so that a file left by a killed run is recognised;
  // a shorter name when the output's name is already near the length limit.
  const signalsheld held;
  tempname_ = outname + ".tmp-XXXXXX";
  fd_ = maketemp(tempname_);
  if (fd_ < 0 && errno == ENAMETOOLONG) {
    tempname_ = folderof(outname) + "/brelt.tmp-XXXXXX";
    fd_ = maketemp(tempname_);
  }
  if (fd_ < 0) tempname_.clear();
  settemp(tempname_);
  return fd_ >= 0;
}

bool outfile::commit() {
  bool ok = fchmod(fd_, mode_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  const signalsheld held;
  ok = ok && rename(tempname_.c_str(), outname_.c_str()) == 0;
  if (ok) {
    tempname_.clear();
    settemp(tempname_);
  } else {
    discard();
  }
  return ok;
}

int outfile::unnamed() const {
#ifdef O_TMPFILE
  return ::open(folderof(tempname_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  return -1;
#endif
}

void outfile::discard() {
  const signalsheld held;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempname_.empty()) unlink(tempname_.c_str());
  tempname_.clear();
  settemp(tempname_);
}

void removetemporary() {
  if (havetemp) unlink(pendingtemp);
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
