/*
 * Tells whether a descriptor is a file, pipe or socket, and reads input a byte at a time, giving
 * nothing at its end and throwing HostFailure on an error.
 */
#include "platform/standard_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "services/program_exit.h"

namespace tangleburr::hosts {

bool isRedirected(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return false;  // closed
  }
  // A terminal or /dev/null is a character device and gives false.
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

std::optional<std::uint8_t> readByte(int fd) {
  for (;;) {
    std::uint8_t byte = 0;
    const ssize_t count = ::read(fd, &byte, 1);
    if (count == 1) {
      return byte;
    }
    if (count == 0) {
      return std::nullopt;
    }
    if (errno != EINTR) {
      throw services::HostFailure(std::string("cannot read standard input: ") +
                                  std::strerror(errno));
    }
  }
}

}  // namespace tangleburr::hosts
