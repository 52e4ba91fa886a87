// brelt: translates one source file in a small subset of C into the target
// script language, written beside it (prog.c gives prog.qsc) or to the file
// named by -o.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "driver/commandline.hpp"
#include "driver/diagnosticsformats.hpp"
#include "driver/linemap.hpp"
#include "driver/outfile.hpp"
#include "driver/translate.hpp"
#include "emitter/emitter.hpp"
#include "lsp/server.hpp"
#include "scanner/scanner.hpp"

namespace brelt {
namespace {

void usage() { say(msg::usage); }

// Where the source is mapped, for the bus-error handler.
const char* volatile mappedbegin = nullptr;
const char* volatile mappedend = nullptr;

// A mapped source that someone else cuts short while it is being scanned
// raises SIGBUS on its missing pages: the run then ends as a failed read
// does, without its temporary file. Any other bus error stays what it is.
extern "C" void sourcecut(int signum, siginfo_t* info, void*) {
  const auto* at = static_cast<const char*>(info->si_addr);
  if (at >= mappedbegin && at < mappedend) {
    constexpr std::string_view message = formatof(msg::readfailed).format;
    removetemporary();
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
    _exit(2);
  }
  signal(signum, SIG_DFL);  // the access is repeated and ends the process
}

// The whole source in memory. A regular file is mapped: its pages are in
// the page cache already, and reading would copy them into fresh memory,
// whose first touch costs a good part of a large run. Anything else (a
// pipe, a device, an empty or unmappable file, a file that grew meanwhile)
// is read into memory of its own. Nothing in the model points into the
// source, so the pages of a mapped one that the scan has passed leave the
// resident set: a page read again (a token text the parser quotes late)
// comes back from the file. Memory read into stays: a page of it given back
// would read again as zeros.
class sourcetext {
 public:
  sourcetext() = default;
  sourcetext(const sourcetext&) = delete;
  sourcetext& operator=(const sourcetext&) = delete;
  ~sourcetext();
  std::string_view view() const { return {bytes_, size_}; }
  /// False when a read fails.
  bool load(int fd, std::size_t filesize);
  /// Gives back the mapped pages that lie wholly before reached - YYLMAX.
  void releasebehind(const char* reached) noexcept;

 private:
  bool map(int fd, std::size_t filesize);
  bool readall(int fd, std::size_t sizehint);
  void grow(std::size_t capacity);
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::unique_ptr<char[]> read_;  // the memory read into; none when mapped
  std::size_t capacity_ = 0;
  const char* released_ = nullptr;  // the mapped pages before it are given back
};

sourcetext::~sourcetext() {
  if (!read_ && bytes_ != nullptr) {
    mappedbegin = nullptr;
    mappedend = nullptr;
    munmap(bytes_, size_);
  }
}

bool sourcetext::load(int fd, std::size_t filesize) {
  return (filesize > 0 && map(fd, filesize)) || readall(fd, filesize);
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
  action.sa_sigaction = sourcecut;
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
  for (;;) {
    if (capacity_ - size_ < 2) grow(2 * capacity_);
    const ssize_t got = read(fd, bytes_ + size_, capacity_ - size_ - 1);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_ += static_cast<std::size_t>(got);
  }
}

// Opens the source for reading; a directory cannot be a source.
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

// Standard input as the source. It is read, never mapped: a file may have
// been read part of the way by the caller, and a pipe or a terminal cannot
// be. Closed, or a directory, it cannot be a source.
int openstdin(bool closed) {
  struct stat info;
  if (closed || fstat(STDIN_FILENO, &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return STDIN_FILENO;
}

// Two names of one file, by name or, where it exists, by inode: the line
// map and the script must not be renamed onto each other.
bool samefile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (a == b) return true;
  return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// From this size on, each function is written to a spool as soon as it is
// complete and leaves the model (see spools); a smaller source keeps them
// all, and spends no system call on spools. The spool's copy into the
// output costs about half a millisecond per megabyte of script, which less
// fresh memory pays back only on large sources: a 1 MB source took 8 %
// longer spooled, a 10 MB one 2 to 11 % (for 15 MB less memory), a 100 MB
// one the same time (for 130 MB less).
constexpr std::size_t spoolfrom = std::size_t{16} << 20;

// The two spools of a large source, when the output's folder can have
// unnamed files.
class spoolfiles {
 public:
  explicit spoolfiles(const outfile& output)
      : functionsfd_(output.unnamed()), mainfd_(functionsfd_ >= 0 ? output.unnamed() : -1) {}
  ~spoolfiles() {
    if (functionsfd_ >= 0) close(functionsfd_);
    if (mainfd_ >= 0) close(mainfd_);
  }
  spoolfiles(const spoolfiles&) = delete;
  spoolfiles& operator=(const spoolfiles&) = delete;
  /// Null when a file could not be made.
  const spools* get() const { return mainfd_ >= 0 ? &spools_ : nullptr; }

 private:
  int functionsfd_;
  int mainfd_;
  scriptwriter functions_{functionsfd_};
  scriptwriter main_{mainfd_};
  spools spools_{functions_, main_};
};

// The source of the run, for the scanner's calls of sourcepassed.
sourcetext* scanned = nullptr;

void releasescanned(const char* reached) { scanned->releasebehind(reached); }

// Which of descriptors 0-2 the caller left closed. Each is opened on
// /dev/null, for the other direction so that using it still fails, before
// anything else is opened: otherwise the next file opened would take its
// number, and messages meant for standard output would land in the script.
unsigned closedstreams = 0;

void fillstandarddescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closedstreams |= 1u << fd;
    const int flags = (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY;
    int placeholder = ::open("/dev/null", flags);
    if (placeholder < 0) placeholder = ::open("/", O_RDONLY | O_DIRECTORY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
}

int run(const request& command) {
  const char* sourcepath = command.source.c_str();
  std::size_t sizehint = 0;
  const int sourcefd = command.fromstdin() ? openstdin(closedstreams & 1u) : opensource(sourcepath, sizehint);
  if (sourcefd < 0) {
    say(msg::cannotopensource, sourcepath);
    return 1;
  }
  const std::string outname = command.outname ? *command.outname : getoutfilename(command.source);
  outfile output;
  if (!command.check && !output.open(outname, command.outname ? sourcefd : -1)) {
    say(msg::cannotopenoutfile, outname.c_str());
    close(sourcefd);
    return 1;
  }
  // The line map follows the script's rules: refused up front when it could
  // not be written, renamed into place only with the script.
  std::optional<outfile> mapfile;
  if (command.linemap && !command.check) {
    const std::string& mapname = *command.linemap;
    mapfile.emplace();
    if (samefile(mapname, outname) || !mapfile->open(mapname, sourcefd)) {
      say(msg::cannotopenoutfile, mapname.c_str());
      close(sourcefd);
      return 1;
    }
  }
  sourcetext source;
  const bool read = source.load(sourcefd, sizehint);
  close(sourcefd);
  if (!read) {
    say(msg::readfailed);
    return 2;
  }
  scanned = &source;
  sourcepassed = releasescanned;
  if (command.check) {
    scriptwriter discarded;  // in memory, never written
    return translate(source.view(), discarded, true);
  }
  scriptwriter script(output.fd());
  if (mapfile) script.keeporigins();
  std::optional<spoolfiles> spooled;
  if (source.view().size() >= spoolfrom) spooled.emplace(output);
  // The process ends right after this run, so the model is left standing.
  const int status = translate(source.view(), script, true, spooled ? spooled->get() : nullptr);
  if (status != 0) return status;
  // The map is complete before the script is committed; the script goes
  // first, its map follows.
  std::optional<scriptwriter> map;
  if (mapfile) {
    map.emplace(mapfile->fd());
    writelinemap(*map, command.source, outname, script.origins());
    if (!map->flush()) {
      say(msg::writefailed, command.linemap->c_str());
      return 1;
    }
  }
  // Whatever shares the output's stream gets the messages before the script.
  if (output.target() >= 0) std::fflush(msgout);
  if (!output.commit(script)) {
    say(msg::writefailed, outname.c_str());
    return 1;
  }
  if (mapfile && !mapfile->commit(*map)) {
    say(msg::writefailed, command.linemap->c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace brelt

int main(int argc, char** argv) {
  using namespace brelt;
  fillstandarddescriptors();
  // A process may be started with no arguments at all, not even its name.
  const std::size_t given = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  const request command = readcommandline({argc > 0 ? argv + 1 : argv, given});
  // With the script on standard output, the messages meant for it go to
  // standard error, in the same order.
  if (command.outname == outfile::standardoutput) msgout = stderr;
  // Messages can be many (a stray-character report per byte of a binary
  // file); a terminal still sees them line by line.
  static char outbuffer[1 << 16];
  if (!isatty(fileno(msgout))) std::setvbuf(msgout, outbuffer, _IOFBF, sizeof outbuffer);
  switch (command.what) {
    case request::help:
      usage();
      return 0;
    case request::version:
      say(msg::version);
      return 0;
    case request::lsp:
      return lsp::serve(STDIN_FILENO, STDOUT_FILENO);
    case request::usage:
    case request::translate:
      break;
  }
  // brelt's own format is the default sink's: a default run sets up nothing
  // more (each run of the 20 KB row took 2 % longer when it did).
  std::optional<formattedsink> formatted;
  std::optional<messagesinkscope> use;
  if (command.format != diagnosticsformat::brelt) {
    formatted.emplace(command.format, command.fromstdin() ? "<stdin>" : command.source, errout);
    use.emplace(*formatted);
  }
  int status = 1;
  if (command.what == request::usage) {
    usage();
  } else {
    cleanuponsignals();
    try {
      status = run(command);
    } catch (const std::bad_alloc&) {
      status = memfailure();
    }
  }
  if (formatted) formatted->finish(status);
  // The model of a large source has millions of parts; the kernel takes the
  // whole address space back at once, so global destructors are skipped.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
