/*
 * Puts a placeholder on each closed descriptor among 0-2 and notes it in closedatstart, which
 * wasclosed() reads, so its answer counts only after fillstandarddescriptors().
 */
#include "driver/descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace brelt {

namespace {
unsigned closedatstart = 0;  // bit fd: descriptor fd was closed
}  // namespace

void fillstandarddescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    closedatstart |= 1u << fd;
    const int flags = (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY;
    int placeholder = ::open("/dev/null", flags);
    if (placeholder < 0) placeholder = ::open("/", O_RDONLY | O_DIRECTORY);
    // open() takes the lowest free number, normally fd itself; dup2() covers the case where it
    // differs.
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
}

bool wasclosed(int fd) { return fd >= 0 && fd <= 2 && (closedatstart & (1u << fd)) != 0; }

}  // namespace brelt
