#include "driver/pair.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/messages.hpp"
#include "driver/signals.hpp"
#include "driver/paths.hpp"

namespace brelt {

namespace {

void saywritefailed(const runoutput& output) {
  if (output.file.scratchfailed()) {
    say(msg::tempwritefailed, temporaryfolder().c_str());
  } else {
    say(msg::writefailed, output.name.c_str());
  }
}

// Exclusive locks on the folders the outputs are renamed into, taken in
// the order of their inodes (two runs never wait for each other in a
// circle) and let go with the process. A folder that cannot be opened or
// locked is passed over: the lock orders runs, it guards nothing else.
class folderlocks {
 public:
  explicit folderlocks(std::span<const runoutput> outputs) {
    std::vector<std::pair<struct stat, std::string>> folders;
    for (const runoutput& output : outputs) {
      if (output.file.through()) continue;
      std::string folder = folderof(output.file.name());
      struct stat info;
      if (stat(folder.c_str(), &info) != 0) continue;
      const bool known = std::any_of(folders.begin(), folders.end(),
                                     [&](const auto& other) { return samefile(other.first, info); });
      if (!known) folders.emplace_back(info, std::move(folder));
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
      return a.first.st_dev != b.first.st_dev ? a.first.st_dev < b.first.st_dev
                                              : a.first.st_ino < b.first.st_ino;
    });
    for (const auto& folder : folders) {
      const int fd = ::open(folder.second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) continue;
      int locked;
      do {
        locked = flock(fd, LOCK_EX);
      } while (locked != 0 && errno == EINTR);
      fds_.push_back(fd);
    }
  }
  ~folderlocks() {
    for (const int fd : fds_) close(fd);
  }
  folderlocks(const folderlocks&) = delete;
  folderlocks& operator=(const folderlocks&) = delete;

 private:
  std::vector<int> fds_;
};

}  // namespace

bool prepareoutput(const runoutput& output) {
  if (output.file.prepare(output.text)) return true;
  saywritefailed(output);
  return false;
}

int commitoutputs(std::span<const runoutput> outputs, bool endatcommit) {
  std::vector<const runoutput*> order;
  for (const runoutput& output : outputs)
    if (output.file.through()) order.push_back(&output);
  for (const runoutput& output : outputs)
    if (!output.file.through()) order.push_back(&output);
  const folderlocks locks(outputs);
  for (const runoutput& output : outputs) {
    if (!output.file.setaside()) {
      saywritefailed(output);
      return 1;
    }
  }
  // From the first change on no signal ends the run; one that came before
  // it ends the run as usual, with nothing changed.
  signalsheld held;
  if (held.pending()) return 1;  // delivered once held lets go
  for (const runoutput* output : order) {
    if (endatcommit && output == order.back()) output->file.endprocessatcommit();
    if (!output->file.commit(output->text)) {
      held.forever();  // the status says what failed, whatever came meanwhile
      saywritefailed(*output);
      return 1;
    }
  }
  held.forever();
  return 0;
}

}  // namespace brelt
