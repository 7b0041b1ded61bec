#include "hosts/posix/process_start.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

namespace tangleburr::hosts {

bool prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd) {
      return false;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace tangleburr::hosts
