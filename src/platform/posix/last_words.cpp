/*
 * Goes straight to write and _exit, bypassing stdio and any handlers registered with atexit.
 */
#include "platform/last_words.h"

#include <unistd.h>

namespace tangleburr::hosts {

void sayNow(std::string_view line) {
  const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  static_cast<void>(written);
}

void exitNow(int status) { ::_exit(status); }

}  // namespace tangleburr::hosts
