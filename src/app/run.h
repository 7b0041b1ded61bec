#pragma once
// The program's entry, callable in-process: a whole run from its command line to its exit
// status.

#include <ostream>
#include <string>
#include <vector>

namespace tangleburr::app {

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace tangleburr::app
