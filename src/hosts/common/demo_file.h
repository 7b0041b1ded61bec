#pragma once
// Reading a demo file: a FIFO, a pipe or a terminal is waited for without blocking, so that the
// wait can be reported and ended. Declared for every platform; each room defines it.

#include <string>

#include "records/demo.h"
#include "records/waiting.h"

namespace tangleburr::hosts {

// Reads the demo file `path` a piece at a time; while it waits for input that has not come yet
// (a FIFO or pipe), reports to `waiting`. Throws records::DemoError.
records::Demo readDemoFile(const std::string& path, const records::WaitReport& waiting = {});

}  // namespace tangleburr::hosts
