#include "hosts/desktop/x11_connection.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <utility>

#include "hosts/common/last_words.h"
#include "services/program_exit.h"

#ifdef TANGLEBURR_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace tangleburr::hosts {

#ifdef TANGLEBURR_HAVE_X11
namespace {

using IoErrorHandler = int (*)(Display*);

// Xlib's handler takes no context of ours, so the guard in force is kept here.
const std::function<bool()>* activeLastWords = nullptr;

// The first error that the X server reported, for throwIfDisplayFailed(); read on the game's
// thread, where Xlib calls the handler.
struct ReportedError {
  Display* display = nullptr;
  int code = 0;
  int request = 0;
};
ReportedError reportedError;
bool errorHandlerInstalled = false;

// Notes the error and lets Xlib go on: the run ends at the host's next look, and unwinds as from
// any failure of the host, so that its outputs are written.
extern "C" int onRequestError(Display* display, XErrorEvent* error) {
  if (reportedError.code == 0) {
    reportedError = {display, error->error_code, error->request_code};
  }
  return 0;
}

// Xlib gives no way back into the program after a lost connection: it exits once the handler
// returns. So the handler ends the process itself, with the program's own message, once the
// run's outputs are written. It runs on the game's thread, inside an Xlib call of the host.
extern "C" int onLostDisplay(Display* /*display*/) {
  sayNow("tangleburr: lost the display connection\n");
  if (activeLastWords != nullptr && *activeLastWords) {
    try {
      static_cast<void>((*activeLastWords)());
    } catch (...) {
      // Nothing more can be done on the way out.
    }
  }
  exitNow(1);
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

void throwIfDisplayFailed() {
  if (reportedError.code == 0) {
    return;
  }
  char text[256] = {};
  XGetErrorText(reportedError.display, reportedError.code, text, sizeof text - 1);
  throw services::HostFailure("lost the window: the X server reported " + std::string(text) +
                              " (request " + std::to_string(reportedError.request) + ")");
}

DisplayLossGuard::DisplayLossGuard(std::function<bool()> lastWords)
    : lastWords_(std::move(lastWords)) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    previous_ = reinterpret_cast<void*>(XSetIOErrorHandler(onLostDisplay));
    activeLastWords = &lastWords_;
    installed_ = true;
  }
}

void noteDisplayErrors() {
  if (!errorHandlerInstalled) {
    XSetErrorHandler(onRequestError);
    errorHandlerInstalled = true;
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
void throwIfDisplayFailed() {}
void noteDisplayErrors() {}
DisplayLossGuard::DisplayLossGuard(std::function<bool()> lastWords)
    : lastWords_(std::move(lastWords)) {}
DisplayLossGuard::~DisplayLossGuard() = default;

#endif

}  // namespace tangleburr::hosts
