/*
 * Writes a last line unbuffered to standard error, and ends the process without running
 * destructors or exit handlers.
 */
#include "platform/last_words.h"

#include <windows.h>

#include <cstdlib>

namespace tangleburr::hosts {

void sayNow(std::string_view line) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

void exitNow(int status) { std::_Exit(status); }

}  // namespace tangleburr::hosts
