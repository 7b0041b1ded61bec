/*
 * Sets up the process's standard descriptors and SIGPIPE, and makes the argument list and the file
 * service.
 */
#include "platform/platform.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/run_files.h"

namespace tangleburr::hosts {

bool prepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    // open() takes the lowest free number, which going up from 0 is fd itself.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd) {
      return false;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::unique_ptr<app::RunFiles> makeRunFiles() { return std::make_unique<PosixRunFiles>(); }

}  // namespace tangleburr::hosts
