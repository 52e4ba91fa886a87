#include "driver/outfile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

unsigned creationmode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

bool outfile::open(const std::string& outname) {
  outname_ = outname;
  struct stat existing;
  if (stat(outname.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode) || access(outname.c_str(), W_OK) != 0) return false;
    mode_ = existing.st_mode & 07777;  // an overwritten script keeps its permissions
  } else {
    mode_ = creationmode();
  }
  // Named after the output so that a file left by a killed run is recognised;
  // a shorter name when the output's name is already near the length limit.
  tempname_ = outname + ".tmp-XXXXXX";
  fd_ = maketemp(tempname_);
  if (fd_ < 0 && errno == ENAMETOOLONG) {
    tempname_ = folderof(outname) + "/brelt.tmp-XXXXXX";
    fd_ = maketemp(tempname_);
  }
  if (fd_ < 0) {
    tempname_.clear();
    return false;
  }
  return true;
}

bool outfile::commit() {
  bool ok = fchmod(fd_, mode_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  ok = ok && rename(tempname_.c_str(), outname_.c_str()) == 0;
  if (ok) {
    tempname_.clear();
  } else {
    discard();
  }
  return ok;
}

void outfile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!tempname_.empty()) unlink(tempname_.c_str());
  tempname_.clear();
}

}  // namespace brelt
