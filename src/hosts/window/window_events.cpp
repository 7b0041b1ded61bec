#include "hosts/window/sdl_desktop_host.h"

namespace tangleburr::hosts::sdl_window {

void SdlDesktopHost::hostAction(HostAction action) {
  if (viewer_ != nullptr && action != HostAction::fullScreen && action != HostAction::screenshot) {
    // The viewer has its own help and speeds.
    if (action == HostAction::help) {
      viewer_->apply(ViewerCommand::toggleHelp);
    } else if (action == HostAction::sendRun) {
      viewer_->showNote("F5 sends a run played here, not one watched", 2000);
    } else if (action == HostAction::controls) {
      viewer_->showNote("the controls are changed in live play", 2000);
    } else if (action == HostAction::quit) {
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    } else if (action == HostAction::clip) {
      viewerCommand(ViewerCommand::saveClip);
    } else if (action == HostAction::slower || action == HostAction::faster) {
      viewer_->apply(action == HostAction::slower ? ViewerCommand::slower : ViewerCommand::faster);
    }
    return;
  }
  switch (action) {
    case HostAction::none:
      return;
    case HostAction::fullScreen: {
      const ServerCallWatch::Call call(serverWatch_);
      video_->toggleFullscreen();
      return;
    }
    case HostAction::help:
      // F1 opens the help; any key press closes it (see keyEvent), F1 too.
      helpShown_ = !helpShown_;
      hintUntil_.reset();
      updateOverlay();
      return;
    case HostAction::screenshot:
      takeScreenshot();
      return;
    case HostAction::slower:
      changePace(-1);
      return;
    case HostAction::faster:
      changePace(1);
      return;
    case HostAction::sendRun:
      sendRun();
      return;
    case HostAction::clip:  // the viewer's
      return;
    case HostAction::quit:
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    case HostAction::controls:
      openControls();
      return;
  }
}

void SdlDesktopHost::changePace(int direction) {
  pace_ = paceStep(pace_, direction);
  paceChanged_ = true;
  pacer_.setTicksPerSecond(pace_);
  video_->setPace(pace_);
  tellPace();
  note_ = "pace " + std::to_string(pace_) + " ticks a second";
  noteUntil_ = Clock::now() + kNoteShown;
  updateOverlay();
}

Clock::time_point SdlDesktopHost::nextWake(Clock::time_point limit) const {
  const auto now = Clock::now();
  const bool controllerAttached = gamepads_ && gamepads_->count() > 0;
  Clock::time_point wake =
      std::min(limit, now + (controllerAttached ? kControllerPoll : kControllerLook));
  if (video_) {
    if (const auto due = video_->nextFrameDue()) {
      wake = std::min(wake, std::max(*due, now));
    }
  }
  if (const auto change = overlayChanges()) {
    wake = std::min(wake, std::max(*change, now));
  }
  if (submission_) {
    wake = std::min(wake, now + kBoardLooks);
  }
  for (const auto due : {turning_.nextDue(), controls_ ? controls_->nextDue() : std::nullopt}) {
    if (due) {
      const auto at = now + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double, std::milli>(*due - nowMs()));
      wake = std::min(wake, std::max(at, now));
    }
  }
  return wake;
}

void SdlDesktopHost::pumpEvents() {
  if (!video_) {
    return;
  }
  {
    const ServerCallWatch::Call call(serverWatch_);
    SDL_PumpEvents();
  }
  lastPump_ = Clock::now();
  handleQueuedEvents();
}

bool SdlDesktopHost::controllersDue() const {
  return gamepads_ && (gamepads_->count() > 0 || Clock::now() - lastPump_ >= kControllerLook);
}

void SdlDesktopHost::handleQueuedEvents() {
  // Taken without pumping again: one pump per look at the X connection is enough.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handleEvent(event);
  }
}

bool SdlDesktopHost::waitForEvents(Clock::time_point until, int input) {
  const auto left = std::max(until - Clock::now(), Clock::duration::zero());
  const int connection = video_ ? video_->connectionDescriptor() : -1;
  if (video_ && connection < 0) {
    // No descriptor to wait on (Windows): SDL's own wait for its events until the deadline but
    // for the wait's lateness, then steps of a millisecond. SDL's wait is a message timer there,
    // which fires no sooner than 10 ms and as late as the system's tick: a pause of 16.7 ms
    // waited so would end 4 to 5 ms late, and the pace makes the next one short (pictures 11 and
    // 21.5 ms apart, under Wine). A termination request wakes it (wakeWindow); while a
    // controller is attached SDL itself looks at it every millisecond.
    SDL_Event event;
    int got = 0;
    {
      const ServerCallWatch::Call call(serverWatch_);
      if (left > kSdlWaitLateness + milliseconds(1)) {
        auto wait = std::chrono::ceil<milliseconds>(left - kSdlWaitLateness);
        if (input >= 0) {
          wait = std::min<milliseconds>(wait, kLongestSdlWait);
        }
        got = SDL_WaitEventTimeout(&event, static_cast<int>(wait.count()));
      } else if ((got = SDL_PollEvent(&event)) == 0 && left > Clock::duration::zero()) {
        SDL_Delay(1);
        got = SDL_PollEvent(&event);
      }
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
  // A quiet wait pumps all the same, for the game controllers (see kControllerLook).
  if (readable.first || controllersDue()) {
    pumpEvents();
  }
  return readable.second;
}

void SdlDesktopHost::handleEvent(const SDL_Event& event) {
  if (controls_ && controlsInput(event)) {
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A paused player's Ctrl may be a pace key's, which must not end the pause.
      keyboard_.setStanding(!settings_.watching && standing());
      if (const HostAction action = keyboard_.handle(event.key); action != HostAction::none) {
        helpForController_ = false;
        hostAction(action);
      }
      break;
    case SDL_WINDOWEVENT:
      handleWindowEvent(event.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      video_->renderTargetsLost();
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      viewerMouse(event);
      break;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        if (viewer_ != nullptr) {
          dropped_ = std::string(event.drop.file);
        } else if (settings_.note) {
          settings_.note(
              "a demo dropped on the window is watched only while one is: tangleburr "
              "--playback FILE watches it");
        }
        SDL_free(event.drop.file);
      }
      break;
    default:
      if (std::vector<std::uint8_t> bytes; gamepads_ && gamepads_->handle(event, bytes)) {
        keyEvent(bytes);
        for (const HostAction action : gamepads_->takeActions()) {
          helpForController_ = true;
          hostAction(action);
        }
      }
      break;
  }
}

void SdlDesktopHost::handleWindowEvent(const SDL_WindowEvent& event) {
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
    case SDL_WINDOWEVENT_MOVED:
      video_->moved();
      return;
    default:
      return;
  }
  if (focused_ && !minimised_) {
    keys_.windowBack();
  } else {
    keys_.windowAway();
  }
}

void SdlDesktopHost::keyEvent(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    return;
  }
  const bool press = std::any_of(bytes.begin(), bytes.end(), isPressCode);
  if (helpShown_) {
    // The help takes the press that closes it; releases go on, so that no key the game saw
    // go down stays down for it.
    if (press || bytes.front() == kPausePrefix) {
      if (press) {
        helpShown_ = false;
        updateOverlay();
      }
      return;
    }
  } else if (press && hintUntil_) {
    hintUntil_.reset();
    updateOverlay();
  }
  if (!settings_.watching) {
    if (endedRun_ && bytes == std::vector<std::uint8_t>{1}) {
      endedRun_.reset();  // Escape begins the next game: its run is another
      updateOverlay();
    }
    steered(bytes);
    return;
  }
  if (inPass_ && viewer_ == nullptr) {
    // The first pass over a watched demo: Escape stops it, other keys wait for the viewer.
    if (isEscapePress(bytes)) {
      throw services::ProgramExit{0, services::ExitCause::watchingStopped};
    }
    return;
  }
  if (viewer_ != nullptr) {
    if (branchList_ && branchListKey(bytes)) {
      return;
    }
    for (const std::uint8_t byte : bytes) {
      if (const auto command = viewerKeys_.feed(byte)) {
        viewerCommand(*command);
      }
    }
    return;
  }
  // Watching a demo the keyboard feeds no latch: Pause freezes the playback, Escape ends it and
  // any other press ends a freeze.
  if (std::ranges::equal(bytes, kPauseBytes)) {
    keys_.viewerPaused();
    viewerPressed_ = true;
  } else if (isEscapePress(bytes)) {
    throw services::ProgramExit{0, services::ExitCause::watchingStopped};
  } else if (press) {
    keys_.viewerPressedKey();
    viewerPressed_ = true;
  }
}

}  // namespace tangleburr::hosts::sdl_window
