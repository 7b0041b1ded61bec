/*
 * Builds the one-line reason for a failed window opening from the two display variables and the
 * system's error, adding the Wayland and system parts only when there is something to say.
 */
#include "hosts/window/window_server_message.h"

namespace tangleburr::hosts {
namespace {

// An environment value as a message may show it: quoted, at most 60 characters, anything but
// printable ASCII as '?'.
std::string shown(const char* value) {
  // The value must not be null; callers check it with set() first.
  std::string text(value);
  if (text.size() > 60) {
    text = text.substr(0, 60) + "...";
  }
  for (char& c : text) {
    if (c < ' ' || c > '~') {
      c = '?';
    }
  }
  return "'" + text + "'";
}

// An empty variable counts as unset.
bool set(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::string noWindowServerReason(const char* display, const char* waylandDisplay,
                                 const std::string& systemError) {
  std::string reason = "no X11 or Wayland display was found (";
  if (set(display)) {
    reason += "no X server answered at DISPLAY=" + shown(display);
  } else {
    reason += "DISPLAY is not set";
  }
  if (set(waylandDisplay)) {
    reason += ", nor a Wayland compositor at WAYLAND_DISPLAY=" + shown(waylandDisplay);
  }
  reason +=
      "): start the game from a graphical desktop session, or set DISPLAY to a running X "
      "server, as in DISPLAY=:0";
  if (!systemError.empty()) {
    reason += " (the system said: " + systemError + ")";
  }
  return reason;
}

}  // namespace tangleburr::hosts
