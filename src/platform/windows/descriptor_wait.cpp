#include "platform/descriptor_wait.h"

#include <windows.h>

#include <algorithm>

#include "platform/termination_signals.h"
#include "platform/windows/standard_input.h"

namespace tangleburr::hosts {
namespace {

using Clock = std::chrono::steady_clock;

// Whether a read of `fd` would return at once. Windows has no wait that takes pipes, files and
// consoles alike: a pipe is asked how much it holds, a console whether input events wait.
bool readable(int fd) {
  const HANDLE handle = windows::descriptorHandle(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    return false;
  }
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      // A pipe whose writer has gone reads its end at once.
      return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
    }
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      if (GetConsoleMode(handle, &mode)) {
        return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
      }
      return true;  // NUL: its end at once
    }
    default:
      return true;  // a file
  }
}

}  // namespace

Readable waitReadable(int first, int second, std::chrono::nanoseconds timeout) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    const Readable found{readable(first), readable(second)};
    const auto now = Clock::now();
    if (found.first || found.second || now >= until || TerminationSignals::received() != 0) {
      return found;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
    Sleep(static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 1)));
  }
}

}  // namespace tangleburr::hosts
