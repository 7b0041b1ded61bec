#pragma once
// Standard input as the game sees it: redirected (a regular file, a pipe or FIFO, a socket) or
// the console (anything else: a terminal, /dev/null, a closed descriptor). On Windows, a file or
// a pipe is redirected; a console or the NUL device is not. Declared for every platform; each
// room defines it.

#include <cstdint>
#include <optional>

namespace tangleburr::hosts {

inline constexpr int kStandardInput = 0;  // its descriptor

bool isRedirected(int fd);
// One byte; nothing at the end. Throws services::HostFailure when reading fails.
std::optional<std::uint8_t> readByte(int fd);

}  // namespace tangleburr::hosts
