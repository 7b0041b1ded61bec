#include "hosts/window/window_host.h"

#include "hosts/window/sdl_desktop_host.h"

namespace tangleburr::hosts::sdl_window {

SdlDesktopHost::SdlDesktopHost(const DesktopSettings& settings)
    : settings_(settings),
      serverWatch_(settings.onServerLost, kServerPatience),
      standardInputRedirected_(!settings.watching && isRedirected(kStandardInput)),
      keys_(
          KeyQueuePolicy{settings.play.catchTaps, settings.play.focusPause && !settings.watching}),
      pacer_(settings.play.pace),
      pace_(settings.play.pace) {
  keys_.onHandOver([this](std::uint8_t byte) { keyLog_.note(byte); });
  noteDisplayErrors();  // before SDL starts
}

SdlDesktopHost::~SdlDesktopHost() {
  TerminationSignals::setWake(nullptr);
  // The window's teardown talks to the display, which may no longer answer.
  const ServerCallWatch::Call call(serverWatch_);
  writeSettings();
  gamepads_.reset();
  video_.reset();
}

void SdlDesktopHost::endRunIfAsked() {
  TerminationSignals::endProgramIfReceived();
  throwIfDisplayFailed();
}

SettingsNote SdlDesktopHost::note() const {
  return [this](const std::string& line) {
    if (settings_.note) {
      settings_.note(line);
    }
  };
}

void SdlDesktopHost::readSettings() {
  if (!settings_.settingsFile) {
    note()("the window's settings are not kept: neither XDG_CONFIG_HOME nor HOME names a folder");
    return;
  }
  remembered_ = readSettingsFile(*settings_.settingsFile, note());
}

void SdlDesktopHost::writeSettings() {
  if (!video_ || !settings_.settingsFile) {
    return;
  }
  RememberedWindow state = video_->state();
  // The pace is kept when the pace keys set it; one given on the command line is for that run.
  state.pace = paceChanged_ ? std::optional<int>(pace_) : remembered_.pace;
  // The window never changes these: kept as the file says (the other lines are a newer program's).
  state.calm = remembered_.calm;
  // The controls are kept as the Controls screen left them; --bind and --turning are this run's.
  state.turning = controlsChanged_ ? std::optional(turning_.turning()) : remembered_.turning;
  state.bindings = remembered_.bindings;
  if (controlsChanged_) {
    state.bindings.clear();
    for (const Action action : allActions()) {
      if (!bindings_.isDefault(action)) {
        state.bindings.push_back(formatBinding(bindings_, action, KeyNaming::window));
      }
    }
  }
  state.otherLines = remembered_.otherLines;
  // --board sets the board from this run on ('' forgets it); without it, as remembered.
  state.board = !settings_.board ? remembered_.board
                : settings_.board->empty()
                    ? std::nullopt
                    : std::optional(parseBoardAddress(*settings_.board)->text());
  state.player = !settings_.player           ? remembered_.player
                 : settings_.player->empty() ? std::nullopt
                                             : settings_.player;
  if (state == remembered_) {
    return;
  }
  writeSettingsFile(*settings_.settingsFile, remembered_, state, note());
}

void SdlDesktopHost::openScreen(services::ScreenView view) {
  const ServerCallWatch::Call call(serverWatch_);
  shown_ = view;
  if (video_) {
    video_->show(view);
    return;
  }
  VideoSettings video;
  video.play = settings_.play;
  video.play.pace = pace_;
  video.recall = [this]() {
    readSettings();
    return remembered_;
  };
  video.onServerLost = settings_.onServerLost;
  video.note = settings_.note;
  video_.emplace(video, view);
  setUpControls();
  TerminationSignals::setWake(wakeWindow);
  if (!settings_.play.paceGiven && remembered_.pace) {
    pace_ = *remembered_.pace;
    pacer_.setTicksPerSecond(pace_);
    video_->setPace(pace_);
    tellPace();
  }
  // What the window went through while it was made (SDL remakes it for some renderers, hiding
  // it on the way) is no leaving of the window: it starts shown, as far as the host knows.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_WINDOWEVENT);
  gamepads_.emplace(inputs_);
  if (!settings_.watching) {
    hintUntil_ = Clock::now() + kHintShown;
    // Live play sleeps between its ticks: on a busy machine it keeps its pace at a higher
    // priority (asked once SDL's own threads are made, which would inherit it). Not while
    // watching, whose fastest speed never sleeps.
    raiseThreadPriority();
  }
  updateOverlay();
  pumpEvents();
}

void SdlDesktopHost::gameRan() {
  if (video_) {
    video_->gameMayHaveDrawn();
  }
}

void SdlDesktopHost::standStill() {
  if (!standing() || !video_) {
    return;
  }
  video_->pictureComplete();  // the game stands: what it drew is all there is
  const auto stoodFrom = Clock::now();
  while (standing()) {
    video_->showPaused(keys_.frozen());
    endRunIfAsked();
    refreshIfDue();
    waitForEvents(nextWake(Clock::time_point::max()));
  }
  pacer_.stoodStill(Clock::now() - stoodFrom);
  video_->showPaused(false);
  updateOverlay();
}

void SdlDesktopHost::refreshIfDue() {
  if (!video_) {
    return;
  }
  timedInputs();
  if (submission_) {
    boardLooked();
  }
  updateOverlay();
  bool presented = false;
  {
    const ServerCallWatch::Call call(serverWatch_);
    presented = video_->refreshIfDue();
  }
  if (presented) {
    pumpEvents();  // presenting may have read events from the X connection into Xlib's queue
  }
}

std::optional<std::uint8_t> SdlDesktopHost::pollKeyByte() {
  gameRan();
  endRunIfAsked();
  if (keys_.empty()) {
    pumpEvents();
    // The game is in the middle of a tick: its picture goes out when the tick ends, unless
    // it has drawn for long without one.
    if (video_) {
      const ServerCallWatch::Call call(serverWatch_);
      if (video_->refreshIfStale()) {
        pumpEvents();
      }
    }
  }
  if (keys_.frozen()) {  // the Pause key's last byte went to this read, or the window was left
    keys_.holdRead();
  }
  standStill();
  return keys_.takeForRead();
}

std::uint8_t SdlDesktopHost::waitKeyByte() {
  gameRan();
  if (video_) {
    video_->pictureComplete();
  }
  for (;;) {
    endRunIfAsked();
    standStill();
    if (const auto byte = keys_.take()) {
      return *byte;
    }
    refreshIfDue();
    waitForEvents(nextWake(Clock::time_point::max()));
  }
}

void SdlDesktopHost::pause(const KeyDelivery& deliver) {
  ++ticksEnded_;
  gameRan();
  if (video_) {
    if (settings_.race != nullptr) {
      updateOverlay();  // the race's ghost beside this tick goes out with its picture
    }
    video_->pictureComplete();  // the tick has ended: its picture goes out now, or at the beat
  }
  endRunIfAsked();
  auto end = pacer_.delayEnd(Clock::now());
  const KeyQueue::DelayDelivery delivery(keys_, deliver);
  refreshIfDue();
  for (;;) {
    if (standing()) {
      standStill();
      end = pacer_.currentDelayEnd();  // later by the time the game stood
    }
    if (Clock::now() >= end) {
      break;
    }
    waitForEvents(nextWake(end));
    endRunIfAsked();
    refreshIfDue();
  }
}

float SdlDesktopHost::timeOfDay() {
  return settings_.timeOfDay ? *settings_.timeOfDay : localTimeOfDay();
}

std::optional<std::uint8_t> SdlDesktopHost::readStandardInputByte() {
  gameRan();
  if (!standardInputRedirected_) {
    return std::nullopt;
  }
  if (video_) {
    video_->pictureComplete();
  }
  standStill();
  for (;;) {
    endRunIfAsked();
    refreshIfDue();
    if (waitForEvents(nextWake(Clock::time_point::max()), kStandardInput)) {
      return readByte(kStandardInput);
    }
  }
}

}  // namespace tangleburr::hosts::sdl_window

namespace tangleburr::hosts {

std::unique_ptr<DesktopHost> makeDesktopHost(const DesktopSettings& settings) {
  return std::make_unique<sdl_window::SdlDesktopHost>(settings);
}

}  // namespace tangleburr::hosts
