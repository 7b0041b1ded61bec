#pragma once
// What the native program's entry (src/program) takes from the platform's room: the process's
// set-up, its command line and the run's files. Declared for every platform; each room defines
// them (src/platform/posix, src/platform/windows).

#include <memory>
#include <string>
#include <vector>

#include "platform/run_files.h"

namespace tangleburr::hosts {

// Sets the process up before anything else runs; false when it cannot be. On POSIX systems a
// descriptor 0, 1 or 2 closed at start would be taken by the first file the program opens, which
// would then pass for standard input or output: each gets /dev/null for reading in its place (a
// closed standard input is the console, as /dev/null is, and writes to a closed standard output
// still fail), and a reader that goes away (tangleburr --trace - | head) is reported as a failed
// write, not a silent death by SIGPIPE. On Windows the standard streams are made binary (no CR
// before each LF) and the console shows UTF-8.
bool prepareProcess();

// The arguments after the program's name, in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// The run's files as this platform keeps them.
std::unique_ptr<app::RunFiles> makeRunFiles();

}  // namespace tangleburr::hosts
