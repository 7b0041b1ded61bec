#pragma once
// What the window host does with the X server directly, when SDL runs on X11. Elsewhere
// (Wayland, or no X11 at build time) these do nothing.

#include <functional>

struct SDL_Window;

namespace tangleburr::hosts {

// The descriptor of the window's X connection, to wait on; -1 when there is none.
int displayConnection(SDL_Window* window);

// While it lives, a lost connection to the X server ends the program with a message and status
// 1 instead of Xlib's own report, after `lastWords` has run.
class DisplayLossGuard {
 public:
  explicit DisplayLossGuard(std::function<void()> lastWords);
  ~DisplayLossGuard();
  DisplayLossGuard(const DisplayLossGuard&) = delete;
  DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

 private:
  std::function<void()> lastWords_;
  bool installed_ = false;
  void* previous_ = nullptr;
};

}  // namespace tangleburr::hosts
