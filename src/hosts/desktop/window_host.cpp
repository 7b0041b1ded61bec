// The live host on SDL2: the window's picture (window_video), its keyboard (window_input) and
// game controllers (gamepads) into the key queue, pauses paced on the monotonic clock, the freeze
// held in every call, waits that sleep on the X connection, standard input read without freezing
// the window, the remembered window settings, and a termination signal or a failed display ending
// the run cleanly.

#include "hosts/desktop/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/descriptor_wait.h"
#include "hosts/common/key_queue.h"
#include "hosts/common/local_time.h"
#include "hosts/common/settings.h"
#include "hosts/common/settings_file.h"
#include "hosts/common/standard_input.h"
#include "hosts/common/termination_signals.h"
#include "hosts/common/tick_pacer.h"
#include "hosts/desktop/display_call_watch.h"
#include "hosts/desktop/gamepads.h"
#include "hosts/desktop/key_log.h"
#include "hosts/desktop/window_input.h"
#include "hosts/desktop/window_video.h"
#include "hosts/desktop/x11_connection.h"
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

const std::vector<std::uint8_t> kPauseKey = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

class WindowHost final : public DesktopHost {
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
  void showUntilKeyOrClose() override;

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
  void handleWindowEvent(const SDL_WindowEvent& event);
  void refreshIfDue();
  Clock::time_point nextWake(Clock::time_point limit) const;
  // A key event's bytes, from the keyboard or a controller.
  void keyEvent(const std::vector<std::uint8_t>& bytes);
  // Keeps the window serviced while the freeze holds; the window's title says so.
  void holdWhileFrozen();
  SettingsNote note() const;
  void readSettings();
  void writeSettings();

  WindowSettings settings_;
  DisplayCallWatch watch_;  // made before the window and gone after it
  bool standardInputRedirected_;
  KeyLog keyLog_;
  KeyQueue keys_;
  WindowKeys keyboard_{[this](const std::vector<std::uint8_t>& bytes) { keyEvent(bytes); }};
  TickPacer pacer_;
  RememberedWindow remembered_;
  std::optional<WindowVideo> video_;  // from the game's first setScreenMode on
  std::optional<Gamepads> gamepads_;  // likewise; closed before the video
  bool focused_ = true;               // the window has the keyboard focus, as far as is known
  bool minimised_ = false;
  bool viewerPressed_ = false;  // watching: a key or button was pressed
};

WindowHost::WindowHost(const WindowSettings& settings)
    : settings_(settings),
      watch_(settings.onDisplayLost, kDisplayPatience),
      standardInputRedirected_(!settings.watching && isRedirected(kStandardInput)),
      keys_(KeyQueuePolicy{settings.holdEachCode, settings.freezeWhileAway && !settings.watching}),
      pacer_(settings.pace) {
  keys_.onHandOver([this](std::uint8_t byte) { keyLog_.note(byte); });
  noteDisplayErrors();  // before SDL starts
}

WindowHost::~WindowHost() {
  // The window's teardown talks to the display, which may no longer answer.
  const DisplayCallWatch::Call call(watch_);
  writeSettings();
  gamepads_.reset();
  video_.reset();
}

void WindowHost::endRunIfAsked() {
  TerminationSignals::endProgramIfReceived();
  throwIfDisplayFailed();
}

SettingsNote WindowHost::note() const {
  return [this](const std::string& line) {
    if (settings_.note) {
      settings_.note(line);
    }
  };
}

void WindowHost::readSettings() {
  if (!settings_.settingsFile) {
    return;
  }
  remembered_ = readSettingsFile(*settings_.settingsFile, note());
}

void WindowHost::writeSettings() {
  if (!video_ || !settings_.settingsFile) {
    return;
  }
  const RememberedWindow state = video_->state();
  if (state == remembered_) {
    return;
  }
  writeSettingsFile(*settings_.settingsFile, state, note());
}

void WindowHost::openScreen(services::ScreenView view) {
  const DisplayCallWatch::Call call(watch_);
  if (video_) {
    video_->show(view);
    return;
  }
  VideoSettings video;
  video.scale = settings_.scale;
  video.fullscreen = settings_.fullscreen;
  video.recall = [this]() {
    readSettings();
    return remembered_;
  };
  video.onDisplayLost = settings_.onDisplayLost;
  video.note = settings_.note;
  video_.emplace(video, view);
  // What the window went through while it was made (SDL remakes it for some renderers, hiding
  // it on the way) is no leaving of the window: it starts shown, as far as the host knows.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_WINDOWEVENT);
  gamepads_.emplace();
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
  // Game controllers give no descriptor to wait on: SDL reads them when pumped, so a wait that
  // ends without word from the X server pumps all the same (at most every kLongestSleep).
  if (readable.first || gamepads_) {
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
      handleWindowEvent(event.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      video_->renderTargetsLost();
      break;
    default:
      if (std::vector<std::uint8_t> bytes; gamepads_ && gamepads_->handle(event, bytes)) {
        keyEvent(bytes);
      }
      break;
  }
}

void WindowHost::handleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      keyboard_.releaseAll();
      std::vector<std::uint8_t> bytes;
      if (gamepads_) {
        gamepads_->releaseAll(bytes);
      }
      keyEvent(bytes);
      focused_ = false;
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focused_ = true;
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised_ = true;
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      minimised_ = false;
      video_->redrawWhole();
      break;
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      video_->resized();
      break;
    default:
      return;
  }
  if (focused_ && !minimised_) {
    keys_.windowBack();
  } else {
    keys_.windowAway();
  }
}

void WindowHost::keyEvent(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    return;
  }
  if (!settings_.watching) {
    keys_.arrive(bytes);
    return;
  }
  // Watching a demo the keyboard feeds no latch: Pause freezes the playback, Escape ends it and
  // any other press ends a freeze.
  if (bytes == kPauseKey) {
    keys_.viewerPaused();
    viewerPressed_ = true;
  } else if (bytes == std::vector<std::uint8_t>{1}) {
    throw services::ProgramExit{0, services::ExitCause::watchingStopped};
  } else if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; })) {
    keys_.viewerPressedKey();
    viewerPressed_ = true;
  }
}

void WindowHost::holdWhileFrozen() {
  if (!keys_.frozen() || !video_) {
    return;
  }
  video_->showPaused(true);
  while (keys_.frozen()) {
    endRunIfAsked();
    refreshIfDue();
    waitForEvents(nextWake(Clock::time_point::max()));
  }
  video_->showPaused(false);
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
  if (keys_.frozen()) {  // the Pause key's last byte went to this read, or the window was left
    keys_.holdRead();
    holdWhileFrozen();
  }
  return keys_.takeForRead();
}

std::uint8_t WindowHost::waitKeyByte() {
  gameRan();
  for (;;) {
    endRunIfAsked();
    holdWhileFrozen();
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
  auto end = pacer_.pauseEnd(Clock::now());
  const KeyQueue::PauseDelivery delivery(keys_, deliver);
  refreshIfDue();
  for (;;) {
    if (keys_.frozen()) {
      // The pause's own time does not run while the game stands.
      const auto frozenAt = Clock::now();
      holdWhileFrozen();
      end += Clock::now() - frozenAt;
    }
    if (Clock::now() >= end) {
      break;
    }
    waitForEvents(nextWake(end));
    endRunIfAsked();
    refreshIfDue();
  }
}

void WindowHost::showUntilKeyOrClose() {
  if (!video_) {
    return;
  }
  viewerPressed_ = false;
  try {
    while (!viewerPressed_) {
      endRunIfAsked();
      refreshIfDue();
      waitForEvents(nextWake(Clock::time_point::max()));
    }
  } catch (const services::ProgramExit&) {
    // Closed, Escape or a signal: the watching is over all the same.
  } catch (const services::HostFailure&) {
    // The window is gone: so is the watching.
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
  holdWhileFrozen();
  for (;;) {
    endRunIfAsked();
    refreshIfDue();
    if (waitForEvents(nextWake(Clock::time_point::max()), kStandardInput)) {
      return readByte(kStandardInput);
    }
  }
}

}  // namespace

std::unique_ptr<DesktopHost> makeWindowHost(const WindowSettings& settings) {
  return std::make_unique<WindowHost>(settings);
}

}  // namespace tangleburr::hosts
