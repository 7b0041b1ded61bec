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

// The demo that a name given for one stands for: the file of that name wherever there is one
// (whatever its name holds: ./my#run=1.demo is a file), otherwise the run link when the name
// holds "#run=" (records/run_link.h; nothing is opened), otherwise the file, whose absence is
// the message. Throws records::DemoError.
records::Demo readDemoOrLink(const std::string& name, const records::WaitReport& waiting = {});

}  // namespace tangleburr::hosts
