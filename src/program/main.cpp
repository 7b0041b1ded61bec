#include <iostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "program/program.h"

int main(int argc, char** argv) {
  if (!tangleburr::hosts::prepareProcess()) {
    return 1;
  }
  const std::vector<std::string> arguments = tangleburr::hosts::commandLineArguments(argc, argv);
  const int status = tangleburr::program::runCommandLine(arguments, std::cout, std::cerr);
  if (!std::cout.flush()) {
    std::cerr << "tangleburr: cannot write standard output\n";
    return 1;
  }
  return status;
}
