#include "hosts/window/x11_connection.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/last_words.h"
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

int serverConnection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return -1;
  }
  return ConnectionNumber(info.info.x11.display);
}

namespace {

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

std::optional<X11Window> x11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return std::nullopt;
  }
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// A window property of 32-bit items, as many as `count`; nothing when it is not set so.
std::optional<std::vector<long>> cardinals(Display* display, Window window, const char* name,
                                           unsigned long count) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, name, False);
  if (XGetWindowProperty(display, window, property, 0, static_cast<long>(count), False,
                         AnyPropertyType, &type, &format, &items, &left, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<std::vector<long>> values;
  if (format == 32 && items >= count) {
    const auto* longs = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as longs
    values.emplace(longs, longs + count);
  }
  XFree(data);
  return values;
}

}  // namespace

bool windowManaged(SDL_Window* window) {
  const auto x11 = x11Window(window);
  return !x11 ||
         cardinals(x11->display, DefaultRootWindow(x11->display), "_NET_SUPPORTING_WM_CHECK", 1);
}

std::optional<Frame> frameExtents(SDL_Window* window, std::chrono::milliseconds patience) {
  const auto x11 = x11Window(window);
  if (!x11) {
    return std::nullopt;
  }
  Display* display = x11->display;
  const Window root = DefaultRootWindow(display);
  // A window manager that follows the desktop's conventions says so on the root window.
  if (!cardinals(display, root, "_NET_SUPPORTING_WM_CHECK", 1)) {
    return std::nullopt;
  }
  const auto read = [&]() -> std::optional<Frame> {
    const auto values = cardinals(display, x11->window, "_NET_FRAME_EXTENTS", 4);
    if (!values) {
      return std::nullopt;
    }
    const auto side = [](long value) { return static_cast<int>(std::clamp(value, 0L, 4096L)); };
    return Frame{side((*values)[0]), side((*values)[2]), side((*values)[1]), side((*values)[3])};
  };
  if (auto frame = read()) {
    return frame;
  }
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = x11->window;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  const auto ask = [&] {
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
    XFlush(display);
  };
  // Asked again now and then: a window manager that is still starting (openbox, started with
  // the session, says it manages the screen before it reads its requests) drops a request.
  constexpr auto kAskAgain = std::chrono::milliseconds{100};
  const auto start = std::chrono::steady_clock::now();
  auto nextAsk = start;
  while (std::chrono::steady_clock::now() < start + patience) {
    if (std::chrono::steady_clock::now() >= nextAsk) {
      ask();
      nextAsk += kAskAgain;
    }
    SDL_Delay(2);
    if (auto frame = read()) {
      return frame;
    }
  }
  return std::nullopt;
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

ServerLossGuard::ServerLossGuard(std::function<bool()> lastWords)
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

ServerLossGuard::~ServerLossGuard() {
  if (installed_) {
    XSetIOErrorHandler(reinterpret_cast<IoErrorHandler>(previous_));
    activeLastWords = nullptr;
  }
}

#else

int serverConnection(SDL_Window* /*window*/) { return -1; }
bool windowManaged(SDL_Window* /*window*/) { return true; }
std::optional<Frame> frameExtents(SDL_Window* /*window*/, std::chrono::milliseconds /*patience*/) {
  return std::nullopt;
}
void throwIfDisplayFailed() {}
void noteDisplayErrors() {}
ServerLossGuard::ServerLossGuard(std::function<bool()> lastWords)
    : lastWords_(std::move(lastWords)) {}
ServerLossGuard::~ServerLossGuard() = default;

#endif

}  // namespace tangleburr::hosts
