#pragma once
// The process's set-up before anything else runs.

namespace tangleburr::hosts {

// A descriptor 0, 1 or 2 closed at start would be taken by the first file the program opens,
// which would then pass for standard input or output: each gets /dev/null for reading in its
// place (a closed standard input is the console, as /dev/null is, and writes to a closed standard
// output still fail). A reader that goes away (tangleburr --trace - | head) is then reported as a
// failed write, not a silent death by SIGPIPE. False when a descriptor cannot be filled.
bool prepareProcess();

}  // namespace tangleburr::hosts
