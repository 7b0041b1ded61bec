// The live host on SDL2: the window's picture (window_video), its keyboard (window_input) into
// the key queue, pauses paced on the monotonic clock, waits that sleep on the X connection,
// standard input read without freezing the window, and a termination signal or a failed display
// ending the run cleanly.

#include "hosts/desktop/window_host.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "hosts/common/key_queue.h"
#include "hosts/common/local_time.h"
#include "hosts/common/tick_pacer.h"
#include "hosts/desktop/key_log.h"
#include "hosts/desktop/window_input.h"
#include "hosts/desktop/window_video.h"
#include "hosts/desktop/x11_connection.h"
#include "hosts/posix/descriptor_wait.h"
#include "hosts/posix/display_call_watch.h"
#include "hosts/posix/standard_input.h"
#include "hosts/posix/termination_signals.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest any wait sleeps before it looks at the signals again.
constexpr milliseconds kLongestSleep{10};
// How long a call into the display may keep a termination request waiting (see
// DisplayCallWatch).
constexpr milliseconds kDisplayPatience{500};

class WindowHost final : public services::Host {
 public:
  explicit WindowHost(const WindowSettings& settings);
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void openScreen(services::ScreenView view) override;
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override;
  bool standardInputRedirected() override { return standardInputRedirected_; }
  std::optional<std::uint8_t> readStandardInputByte() override;

 private:
  // The game has run since the host's last call, and may have drawn.
  void gameRan();
  // Ends the run when a termination signal was noted or the display reported an error.
  static void endRunIfAsked();
  // Waits until `until` at the latest for events, which it handles, or for `input` (a
  // descriptor, or -1) to have something to read; true in that case.
  bool waitForEvents(Clock::time_point until, int input = -1);
  void pumpEvents();
  void handleQueuedEvents();
  void handleEvent(const SDL_Event& event);
  void refreshIfDue();
  Clock::time_point nextWake(Clock::time_point limit) const;

  WindowSettings settings_;
  DisplayCallWatch watch_;  // made before the window and gone after it
  bool standardInputRedirected_;
  KeyLog keyLog_;
  KeyQueue keys_;
  WindowKeys keyboard_{keys_};
  TickPacer pacer_;
  std::optional<WindowVideo> video_;  // from the game's first setScreenMode on
};

WindowHost::WindowHost(const WindowSettings& settings)
    : settings_(settings),
      watch_(settings.onDisplayLost, kDisplayPatience),
      standardInputRedirected_(isRedirected(STDIN_FILENO)),
      pacer_(settings.pace) {
  keys_.onHandOver([this](std::uint8_t byte) { keyLog_.note(byte); });
}

WindowHost::~WindowHost() {
  // The window's teardown talks to the display, which may no longer answer.
  const DisplayCallWatch::Call call(watch_);
  video_.reset();
}

void WindowHost::endRunIfAsked() {
  TerminationSignals::endProgramIfReceived();
  throwIfDisplayFailed();
}

void WindowHost::openScreen(services::ScreenView view) {
  {
    const DisplayCallWatch::Call call(watch_);
    if (video_) {
      video_->show(view);
      return;
    }
    video_.emplace(VideoSettings{settings_.scale, settings_.fullscreen, settings_.onDisplayLost},
                   view);
  }
  pumpEvents();
}

void WindowHost::gameRan() {
  if (video_) {
    video_->gameMayHaveDrawn();
  }
}

Clock::time_point WindowHost::nextWake(Clock::time_point limit) const {
  const auto now = Clock::now();
  Clock::time_point wake = std::min(limit, now + kLongestSleep);
  if (video_) {
    if (const auto due = video_->nextFrameDue()) {
      wake = std::min(wake, std::max(*due, now));
    }
  }
  return wake;
}

void WindowHost::pumpEvents() {
  if (!video_) {
    return;
  }
  {
    const DisplayCallWatch::Call call(watch_);
    SDL_PumpEvents();
  }
  handleQueuedEvents();
}

void WindowHost::handleQueuedEvents() {
  // Taken without pumping again: one pump per look at the X connection is enough.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handleEvent(event);
  }
}

bool WindowHost::waitForEvents(Clock::time_point until, int input) {
  const auto left = std::max(until - Clock::now(), Clock::duration::zero());
  const int connection = video_ ? video_->connectionDescriptor() : -1;
  if (video_ && connection < 0) {
    // No descriptor to wait on: SDL's own wait, to the millisecond.
    SDL_Event event;
    const auto wait = std::chrono::duration_cast<milliseconds>(left).count();
    int got = 0;
    {
      const DisplayCallWatch::Call call(watch_);
      got = SDL_WaitEventTimeout(&event, std::max(static_cast<int>(wait), 1));
    }
    if (got != 0) {
      handleEvent(event);
      handleQueuedEvents();
    }
    return input >= 0 && waitReadable(-1, input, std::chrono::nanoseconds::zero()).second;
  }
  // Wake on the X connection (pumping SDL only when it has something), on the input, or at
  // `until`, whichever comes first.
  const Readable readable = waitReadable(connection, input, left);
  if (readable.first) {
    pumpEvents();
  }
  return readable.second;
}

void WindowHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (keyboard_.handle(event.key) == WindowKeys::HostAction::toggleFullscreen) {
        const DisplayCallWatch::Call call(watch_);
        video_->toggleFullscreen();
      }
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw services::ProgramExit{0, services::ExitCause::windowClosed};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          keyboard_.releaseAll();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          video_->redrawWhole();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      video_->renderTargetsLost();
      break;
    default:
      break;
  }
}

void WindowHost::refreshIfDue() {
  if (!video_) {
    return;
  }
  bool presented = false;
  {
    const DisplayCallWatch::Call call(watch_);
    presented = video_->refreshIfDue();
  }
  if (presented) {
    pumpEvents();  // presenting may have read events from the X connection into Xlib's queue
  }
}

std::optional<std::uint8_t> WindowHost::pollKeyByte() {
  gameRan();
  endRunIfAsked();
  if (keys_.empty()) {
    pumpEvents();
    refreshIfDue();
  }
  return keys_.take();
}

std::uint8_t WindowHost::waitKeyByte() {
  gameRan();
  for (;;) {
    endRunIfAsked();
    if (const auto byte = keys_.take()) {
      return *byte;
    }
    refreshIfDue();
    waitForEvents(nextWake(Clock::time_point::max()));
  }
}

void WindowHost::pause(const KeyDelivery& deliver) {
  gameRan();
  endRunIfAsked();
  const auto end = pacer_.pauseEnd(Clock::now());
  const KeyQueue::PauseDelivery delivery(keys_, deliver);
  refreshIfDue();
  while (Clock::now() < end) {
    waitForEvents(nextWake(end));
    endRunIfAsked();
    refreshIfDue();
  }
}

float WindowHost::timeOfDay() {
  return settings_.timeOfDay ? *settings_.timeOfDay : localTimeOfDay();
}

std::optional<std::uint8_t> WindowHost::readStandardInputByte() {
  gameRan();
  if (!standardInputRedirected_) {
    return std::nullopt;
  }
  for (;;) {
    endRunIfAsked();
    refreshIfDue();
    if (waitForEvents(nextWake(Clock::time_point::max()), STDIN_FILENO)) {
      return readByte(STDIN_FILENO);
    }
  }
}

}  // namespace

std::unique_ptr<services::Host> makeWindowHost(const WindowSettings& settings) {
  return std::make_unique<WindowHost>(settings);
}

}  // namespace tangleburr::hosts
