#pragma once
// Leaving the process at once, for a host that has no way back into the program (a lost display
// connection). Declared for every platform; each room defines it.

#include <string_view>

namespace tangleburr::hosts {

// Writes `line` to standard error without buffering.
void sayNow(std::string_view line);
// Ends the process with `status` at once: no destructors, no buffers flushed.
[[noreturn]] void exitNow(int status);

}  // namespace tangleburr::hosts
