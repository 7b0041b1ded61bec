#pragma once
// What the window host does with the X server directly, when SDL runs on X11. Elsewhere
// (Wayland, or no X11 at build time) these do nothing.

#include <chrono>
#include <functional>
#include <optional>

#include "picture/window_size.h"

struct SDL_Window;

namespace tangleburr::hosts {

// The descriptor of the window's X connection, to wait on; -1 when there is none.
int serverConnection(SDL_Window* window);

// The frame that the window manager will put around `window`, not yet shown: its
// _NET_FRAME_EXTENTS, asked for with _NET_REQUEST_FRAME_EXTENTS and waited for up to `patience`.
// Nothing without a window manager, or without an answer in time.
std::optional<Frame> frameExtents(SDL_Window* window, std::chrono::milliseconds patience);

// Whether a window manager looks after `window` (full screen, frames, size hints): always on
// displays other than X11, where the compositor does; on X11 only when one says so on the root
// window.
bool windowManaged(SDL_Window* window);

// From now on, for the rest of the process, an error that the X server reports for a request
// (the window destroyed by another client, say) is noted instead of Xlib's report and exit. Call
// it before SDL starts, so that SDL's own handler passes errors on to it and comes back to it
// when SDL quits: the window's teardown may draw errors of its own once the window is gone.
void noteDisplayErrors();
// Throws services::HostFailure, "lost the window: ...", once the X server has reported an error.
void throwIfDisplayFailed();

// While it lives, a lost connection to the X server ends the program with a message and status
// 1 instead of Xlib's own report, after `lastWords` has run.
class ServerLossGuard {
 public:
  explicit ServerLossGuard(std::function<bool()> lastWords);
  ~ServerLossGuard();
  ServerLossGuard(const ServerLossGuard&) = delete;
  ServerLossGuard& operator=(const ServerLossGuard&) = delete;

 private:
  std::function<bool()> lastWords_;
  bool installed_ = false;
  void* previous_ = nullptr;
};

}  // namespace tangleburr::hosts
