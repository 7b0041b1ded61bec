#include "hosts/desktop/x11_connection.h"

#include <SDL.h>

#include <cstring>
#include <utility>

#ifdef TANGLEBURR_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace tangleburr::hosts {

#ifdef TANGLEBURR_HAVE_X11
namespace {

using IoErrorHandler = int (*)(Display*);

// Xlib's handler takes no context of ours, so the guard in force is kept here.
const std::function<void()>* activeLastWords = nullptr;

// Xlib gives no way back into the program after a lost connection: it exits once the handler
// returns. So the handler ends the process itself, with the program's own message, once the
// run's outputs are written. It runs on the game's thread, inside an Xlib call of the host.
extern "C" int onLostDisplay(Display* /*display*/) {
  constexpr char kMessage[] = "tangleburr: lost the display connection\n";
  const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  static_cast<void>(written);
  if (activeLastWords != nullptr && *activeLastWords) {
    try {
      (*activeLastWords)();
    } catch (...) {
      // Nothing more can be done on the way out.
    }
  }
  ::_exit(1);
}

}  // namespace

int displayConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return -1;
  }
  return ConnectionNumber(info.info.x11.display);
}

DisplayLossGuard::DisplayLossGuard(std::function<void()> lastWords)
    : lastWords_(std::move(lastWords)) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    previous_ = reinterpret_cast<void*>(XSetIOErrorHandler(onLostDisplay));
    activeLastWords = &lastWords_;
    installed_ = true;
  }
}

DisplayLossGuard::~DisplayLossGuard() {
  if (installed_) {
    XSetIOErrorHandler(reinterpret_cast<IoErrorHandler>(previous_));
    activeLastWords = nullptr;
  }
}

#else

int displayConnection(SDL_Window* /*window*/) { return -1; }
DisplayLossGuard::DisplayLossGuard(std::function<void()> lastWords)
    : lastWords_(std::move(lastWords)) {}
DisplayLossGuard::~DisplayLossGuard() = default;

#endif

}  // namespace tangleburr::hosts
