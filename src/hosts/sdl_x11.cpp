#include "hosts/sdl_x11.h"

#include <SDL.h>

#include <cstring>

#ifdef TANGLEBURR_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace tangleburr::hosts {

#ifdef TANGLEBURR_HAVE_X11
namespace {

using IoErrorHandler = int (*)(Display*);

// Xlib gives no way back into the program after a lost connection: it exits once the handler
// returns. So the handler ends the process itself, with the program's own message.
extern "C" int onLostDisplay(Display* /*display*/) {
  constexpr char kMessage[] = "tangleburr: lost the display connection\n";
  const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  static_cast<void>(written);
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

DisplayLossGuard::DisplayLossGuard() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    previous_ = reinterpret_cast<void*>(XSetIOErrorHandler(onLostDisplay));
    installed_ = true;
  }
}

DisplayLossGuard::~DisplayLossGuard() {
  if (installed_) {
    XSetIOErrorHandler(reinterpret_cast<IoErrorHandler>(previous_));
  }
}

#else

int displayConnection(SDL_Window* /*window*/) { return -1; }
DisplayLossGuard::DisplayLossGuard() = default;
DisplayLossGuard::~DisplayLossGuard() = default;

#endif

}  // namespace tangleburr::hosts
