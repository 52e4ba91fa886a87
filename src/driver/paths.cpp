/*
 * Splits paths at their last slash and asks the file system what they lead to. The splitting is
 * plain text work; descriptoralias repeats it for each link it follows, and samefile on names
 * needs it when neither name exists. No state is kept between calls, so an answer about links or
 * files holds only for the moment it was taken.
 */
#include "driver/paths.hpp"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>

namespace brelt {

std::string folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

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
  // The thread's part must be one non-empty component: in /task/12/fd the next slash after
  // position 6 is at 8, which is size 11 less 3.
  const bool task = rest.substr(0, 6) == "/task/" && rest.size() > 9 &&
                    rest.substr(rest.size() - 3) == "/fd" && rest.find('/', 6) == rest.size() - 3;
  if (rest != "/fd" && !task) return false;
  own = pid == "self" || pid == "thread-self" || pid == std::to_string(getpid());
  return true;
}

// The file-name part of path, after the last slash.
std::string_view filepart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

int descriptoralias(const std::string& path) {
  std::string at = path;
  // The bound ends a circle of links, which then counts as no descriptor.
  for (int hop = 0; hop < 40; ++hop) {
    const std::string folder = folderof(at);
    char real[PATH_MAX];
    bool own = false;
    // Only the folder is resolved, since resolving the last link too would lose the number:
    // /dev/stdout leads to /proc/self/fd/1, whose folder becomes /proc/PID/fd.
    if (realpath(folder.c_str(), real) != nullptr && descriptorfolder(real, own)) {
      if (!own) return -2;
      const std::string_view name = filepart(at);
      int number = 0;
      for (const char digit : name) {
        // Checked before the multiplication, so number stays below 11 million and cannot overflow.
        if (digit < '0' || digit > '9' || number > 1 << 20) return -2;
        number = 10 * number + (digit - '0');
      }
      return name.empty() ? -2 : number;
    }
    struct stat link;
    if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return -1;
    char target[PATH_MAX];
    const ssize_t length = readlink(at.c_str(), target, sizeof target - 1);
    if (length <= 0) return -1;
    target[length] = '\0';
    // A relative target counts from the link's own folder, not the working directory.
    at = target[0] == '/' ? std::string(target) : folder + "/" + target;
  }
  return -1;
}

bool samefile(const struct stat& a, const struct stat& b) {
  if (a.st_ino != b.st_ino) return false;
  return a.st_dev == b.st_dev || (a.st_size == b.st_size && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
                                  a.st_ctim.tv_nsec == b.st_ctim.tv_nsec);
}

bool samefile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first;
  struct stat second;
  // With lstat a dangling link exists too.
  const bool firstexists = lstat(a.c_str(), &first) == 0;
  const bool secondexists = lstat(b.c_str(), &second) == 0;
  if (firstexists && secondexists) return samefile(first, second);
  if (firstexists != secondexists || filepart(a) != filepart(b)) return false;
  // Neither exists yet: the same name in one folder becomes one file.
  return stat(folderof(a).c_str(), &first) == 0 && stat(folderof(b).c_str(), &second) == 0 &&
         samefile(first, second);
}

}  // namespace brelt
