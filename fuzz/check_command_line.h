#pragma once
// Takes arbitrary bytes as a command line, the way the command-line fuzzer and its regression
// runner both do.

#include <string_view>

namespace tangleburr::fuzz {

// The arguments are the bytes between NUL bytes. Parses them as the program does and, when they
// parse, checks the run's files for one that two options name, as the program does before a run
// (which only looks at the file system). Throws std::logic_error when a check breaks: an error
// other than the program's own, a message that is not one line a terminal shows as it is, a name
// that its escaped form does not give back, or options outside their ranges.
void checkCommandLine(std::string_view bytes);

}  // namespace tangleburr::fuzz
