#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
  // A descriptor 0, 1 or 2 closed at start would be taken by the first file the program opens,
  // which would then pass for standard input or output. Each gets /dev/null for reading in its
  // place: a closed standard input is the console, as /dev/null is, and writes to a closed
  // standard output still fail.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd) {
      return 1;
    }
  }
  // A reader that goes away (tangleburr --trace - | head) is reported as a failed write, not a
  // silent death.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = tangleburr::app::run(arguments, std::cout, std::cerr);
  if (!std::cout.flush()) {
    std::cerr << "tangleburr: cannot write standard output\n";
    return 1;
  }
  return status;
}
