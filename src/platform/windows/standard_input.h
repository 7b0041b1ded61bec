#pragma once
// The Windows handle behind one of the C runtime's descriptors (0 is standard input).

#include <windows.h>

namespace tangleburr::hosts::windows {

// INVALID_HANDLE_VALUE for a descriptor that is not open.
HANDLE descriptorHandle(int fd);

}  // namespace tangleburr::hosts::windows
