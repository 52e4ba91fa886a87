// brelt: translates one source file in a small subset of C into the target
// script language, written beside it (prog.c gives prog.qsc).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "diagnostics/messages.hpp"
#include "driver/fatal.hpp"
#include "driver/outfile.hpp"
#include "driver/translate.hpp"
#include "emitter/emitter.hpp"
#include "model/blocks.hpp"

namespace brelt {
namespace {

constexpr const char* titleline = "brelt - C subset to script translator\n";
constexpr const char* versionline = "version 1.0\n";

void usage() {
  say("\n%s%s\nusage: brelt [filename.c]\ncreates: filename.qsc\n", titleline, versionline);
}

// The whole source in memory, in a block of the model's kind (huge pages
// for a large source, see blocks.hpp). It is read, not mapped: a map of the
// file would turn a file truncated by someone else meanwhile into a SIGBUS.
class sourcetext {
 public:
  sourcetext() = default;
  sourcetext(const sourcetext&) = delete;
  sourcetext& operator=(const sourcetext&) = delete;
  ~sourcetext() { blocks::release(bytes_, capacity_); }
  std::string_view view() const { return {bytes_, size_}; }
  bool readall(int fd, std::size_t sizehint);

 private:
  void grow(std::size_t capacity);
  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

void sourcetext::grow(std::size_t capacity) {
  char* grown = static_cast<char*>(blocks::allocate(capacity));
  if (size_ > 0) std::memcpy(grown, bytes_, size_);
  blocks::release(bytes_, capacity_);
  bytes_ = grown;
  capacity_ = capacity;
}

bool sourcetext::readall(int fd, std::size_t sizehint) {
  // A regular file is read in one go; the size is only a hint (the file may
  // grow meanwhile), and a pipe or device starts small and doubles.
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

int run(const char* sourcepath) {
  std::size_t sizehint = 0;
  const int sourcefd = opensource(sourcepath, sizehint);
  if (sourcefd < 0) {
    say("\nunable to open source: %s\n", sourcepath);
    return 1;
  }
  const std::string outname = getoutfilename(sourcepath);
  outfile output;
  if (!output.open(outname)) {
    say("\nunable to open outfile: %s\n", outname.c_str());
    close(sourcefd);
    return 1;
  }
  sourcetext source;
  const bool read = source.readall(sourcefd, sizehint);
  close(sourcefd);
  if (!read) {
    sayerr("input in flex scanner failed\n");
    return 2;
  }
  scriptwriter script(output.fd());
  // The process ends right after this run, so the model is left standing.
  const int status = translate(source.view(), script, true);
  if (status != 0) return status;
  if (!script.flush() || !output.commit()) {
    sayerr("\nerror: unable to write outfile: %s\n", outname.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace brelt

int main(int argc, char** argv) {
  using namespace brelt;
  // Messages can be many (a stray-character report per byte of a binary
  // file); a terminal still sees them line by line.
  static char outbuffer[1 << 16];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outbuffer, _IOFBF, sizeof outbuffer);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    say("%s", versionline);
    return 0;
  }
  if (argc != 2) {
    usage();
    return 1;
  }
  cleanuponsignals();
  int status = 1;
  try {
    status = run(argv[1]);
  } catch (const std::bad_alloc&) {
    try {
      memexit();
    } catch (const fatalexit& exit) {
      status = exit.status;
    }
  }
  // The model of a large source has millions of parts; the kernel takes the
  // whole address space back at once, so global destructors are skipped.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
