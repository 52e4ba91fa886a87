// brelt: translates one source file in a small subset of C into the target
// script language, written beside it (prog.c gives prog.qsc).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace brelt {
namespace {

constexpr const char* titleline = "brelt - C subset to script translator\n";
constexpr const char* versionline = "version 1.0\n";

void usage() {
  say("\n%s%s\nusage: brelt [filename.c]\ncreates: filename.qsc\n", titleline, versionline);
}

// The whole source in memory, read in one go from an open descriptor.
struct sourcetext {
  std::unique_ptr<char, decltype(&std::free)> bytes{nullptr, &std::free};
  std::size_t size = 0;
};

bool readall(int fd, std::size_t sizehint, sourcetext& source) {
  std::size_t capacity = sizehint + 1;
  source.bytes.reset(static_cast<char*>(std::malloc(capacity)));
  if (!source.bytes) throw std::bad_alloc();
  for (;;) {
    if (source.size == capacity) {
      capacity *= 2;
      char* grown = static_cast<char*>(std::realloc(source.bytes.get(), capacity));
      if (!grown) throw std::bad_alloc();
      source.bytes.release();
      source.bytes.reset(grown);
    }
    const ssize_t got = read(fd, source.bytes.get() + source.size, capacity - source.size);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    source.size += static_cast<std::size_t>(got);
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
  const bool read = readall(sourcefd, sizehint, source);
  close(sourcefd);
  if (!read) {
    sayerr("input in flex scanner failed\n");
    return 2;
  }
  scriptwriter script(output.fd());
  const int status = translate(std::string_view(source.bytes.get(), source.size), script);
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
  try {
    return run(argv[1]);
  } catch (const std::bad_alloc&) {
    try {
      memexit();
    } catch (const fatalexit& exit) {
      return exit.status;
    }
  }
  return 1;
}
