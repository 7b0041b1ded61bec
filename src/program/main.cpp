#include <iostream>
#include <string>
#include <vector>

#include "hosts/posix/process_start.h"
#include "program/program.h"

int main(int argc, char** argv) {
  if (!tangleburr::hosts::prepareProcess()) {
    return 1;
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = tangleburr::program::runCommandLine(arguments, std::cout, std::cerr);
  if (!std::cout.flush()) {
    std::cerr << "tangleburr: cannot write standard output\n";
    return 1;
  }
  return status;
}
