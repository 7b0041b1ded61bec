#pragma once
// What the program says when it finds no window server (an X11 or Wayland display) to open its
// window on.

#include <string>

namespace tangleburr::hosts {

// One line, in plain words: that no X11 or Wayland display was found, what DISPLAY (and
// WAYLAND_DISPLAY) held, what to do, and the system's own error text. Each of the variables may
// be null, as when unset.
std::string noWindowServerReason(const char* display, const char* waylandDisplay,
                                 const std::string& systemError);

}  // namespace tangleburr::hosts
