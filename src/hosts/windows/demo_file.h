#pragma once
// Reading a demo file on Windows: a disk file, or a named pipe, which is waited for without
// blocking, so that the wait can be reported and ended.

#include <string>

#include "records/demo.h"
#include "records/waiting.h"

namespace tangleburr::hosts::windows {

// Throws records::DemoError.
records::Demo readDemoFile(const std::string& path, const records::WaitReport& waiting = {});

}  // namespace tangleburr::hosts::windows
