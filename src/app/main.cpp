#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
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
