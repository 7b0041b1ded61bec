#pragma once
// The native program's entry, callable in-process: a command line run to its exit status. It
// parses the options, answers --help and --version, and hands the run to the host it asks for:
// the headless one (src/hosts/headless) or the window (src/hosts/window).

#include <ostream>
#include <string>
#include <vector>

namespace tangleburr::program {

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tangleburr::program
