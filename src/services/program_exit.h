#pragma once
// How a run ends. The services end the program by throwing one of these; the program's entry
// catches it, so a whole run can be played in-process and the process keeps going.

#include <stdexcept>
#include <string>

namespace tangleburr::services {

enum class ExitCause {
  escapeInPlay,        // a tick read the press code of Escape
  standardInputEnded,  // a redirected standard input came to its end
  demoEnded,           // playback ran out of events or reached the demo's last tick
  windowClosed,        // the window's close button or a quit from the desktop
  terminated,          // SIGTERM or SIGHUP
  watchingStopped,     // Escape while a demo was watched in the window
  takenOver,           // the watched run goes on live from the tick shown (play from here)
};

struct ProgramExit {
  int status;
  ExitCause cause;
};

// "Illegal function call": misuse of a display service, or no 320x200 256-colour screen.
class IllegalFunctionCall : public std::runtime_error {
 public:
  explicit IllegalFunctionCall(const std::string& reason) : std::runtime_error(reason) {}
};

// The machine underneath failed (a lost display connection, a failed read): exit status 1.
class HostFailure : public std::runtime_error {
 public:
  explicit HostFailure(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace tangleburr::services
