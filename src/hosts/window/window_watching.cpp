#include "hosts/window/sdl_desktop_host.h"

namespace tangleburr::hosts::sdl_window {

void SdlDesktopHost::saveClip() {
  if (clip_) {
    viewer_->showNote("a clip is being made", 2000);
    return;
  }
  const records::Replay& replay = viewer_->replay();
  const auto range = clipOfLastSeconds(replay.timeline(), viewer_->tick(), settings_.play.pace);
  if (!range) {
    viewer_->showNote("no tick to make a clip of", 2000);
    return;
  }
  const records::ClipEncoder encodeClip = records::availableClipEncoder();
  if (encodeClip == nullptr) {
    viewer_->showNote("no clips: built without libwebp", 2000);
    return;
  }
  const std::time_t now = std::time(nullptr);
  const std::tm local = localCalendar(now);
  char name[96];
  std::snprintf(name, sizeof name, "tangleburr-%04d-%02d-%02d-%02d%02d%02d-ticks-%u-%u.webp",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, range->firstTick, range->lastTick);
  // From the snapshot nearest before the clip, on a thread of its own: the viewer goes on.
  clip_ =
      std::make_unique<ClipJob>(encodeClip, replay.demo(), replay.timeOfDay(), settings_.play.pace,
                                *range, replay.pointBefore(range->firstTick - 1), name);
  viewer_->showNote("making the clip...", 500);
}

void SdlDesktopHost::clipMade() {
  if (!clip_ || !clip_->finished()) {
    if (clip_ && viewer_ != nullptr && viewer_->note().starts_with("making the clip")) {
      viewer_->showNote("making the clip... " + std::to_string(clip_->percent()) + " %", 500);
    }
    return;
  }
  const std::unique_ptr<ClipJob> clip = std::move(clip_);
  std::optional<std::string> saved;
  if (!clip->error().empty()) {
    if (settings_.note) {
      settings_.note("no clip: " + clip->error());
    }
  } else {
    saved = savePicture("clip", clip->name(),
                        [&clip]() -> const std::string& { return clip->bytes(); });
  }
  if (viewer_ != nullptr) {
    viewer_->showNote(saved ? "saved " + *saved : "no clip (see the terminal)",
                      std::chrono::duration<double, std::milli>(kSavedShown).count());
  }
}

void SdlDesktopHost::passing(std::uint32_t done, std::uint32_t total) {
  const auto now = Clock::now();
  if (done <= records::kTicksBetweenProgress) {
    passBegan_ = now;  // a pass's first word
    nextPassLook_ = now;
  }
  if (now < nextPassLook_) {
    return;
  }
  nextPassLook_ = now + kPassLooks;
  endRunIfAsked();
  if (now - passBegan_ < kPassShownAfter) {
    return;
  }
  const auto percent = std::to_string(
      total == 0 ? 0 : std::min<std::uint64_t>(99, std::uint64_t{done} * 100 / total));
  if (viewer_ != nullptr && video_) {
    viewer_->showNote("seeking... " + percent + " %", 1000);
    seekNoted_ = true;
    drawViewerBand(*viewer_, std::max(video_->outputWidth(), 1), band_);
    video_->setViewerBand(&band_);
  } else {
    if (!video_) {
      // The window opens before a long first pass, black, saying how far it is.
      passScreen_ = std::make_unique<services::DisplayState>();
      openScreen({passScreen_->screenPixels.data(), passScreen_->palette.data()});
    }
    passNote_ = "reading the demo... " + percent + " %";
  }
  inPass_ = true;
  struct Out {
    bool& inPass;
    ~Out() { inPass = false; }
  } out{inPass_};
  pumpEvents();
  refreshIfDue();
}

std::optional<int> SdlDesktopHost::showUntilKeyOrClose() {
  if (!video_) {
    return std::nullopt;
  }
  viewerPressed_ = false;
  demoEnded_ = true;
  helpShown_ = false;
  video_->pictureComplete();
  try {
    while (!viewerPressed_) {
      endRunIfAsked();
      refreshIfDue();
      waitForEvents(nextWake(Clock::time_point::max()));
    }
  } catch (const services::ProgramExit& exit) {
    return exit.status;  // closed, Escape or a signal: the watching is over all the same
  } catch (const services::HostFailure&) {
    // The window is gone: so is the watching.
  }
  return std::nullopt;
}

void SdlDesktopHost::viewerCommand(ViewerCommand command) {
  if (command == ViewerCommand::stopWatching) {
    throw services::ProgramExit{0, services::ExitCause::watchingStopped};
  }
  if (command == ViewerCommand::saveClip) {
    saveClip();
    return;
  }
  if (command == ViewerCommand::branches) {
    branchList_ = !branchList_;
    branchChosen_.reset();
    updateOverlay();
    return;
  }
  if (command == ViewerCommand::playFromHere) {
    viewer_->standAtShownTick();
    throw services::ProgramExit{0, services::ExitCause::takenOver};
  }
  viewer_->apply(command);
}

void SdlDesktopHost::viewerMouse(const SDL_Event& event) {
  if (viewer_ == nullptr || !video_) {
    return;
  }
  const bool left = event.type == SDL_MOUSEMOTION ? (event.motion.state & SDL_BUTTON_LMASK) != 0
                                                  : event.button.button == SDL_BUTTON_LEFT;
  if (!left) {
    return;
  }
  if (event.type == SDL_MOUSEBUTTONUP) {
    dragging_ = false;
    return;
  }
  const auto [x, y] = event.type == SDL_MOUSEMOTION
                          ? video_->toOutput(event.motion.x, event.motion.y)
                          : video_->toOutput(event.button.x, event.button.y);
  if (event.type == SDL_MOUSEMOTION && !dragging_) {
    return;
  }
  const int top = video_->outputHeight() - band_.height;
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    if (const auto tick = inputStripTick(band_, x, y - top)) {
      viewer_->pause();  // a tick picked by its keys is looked at, not played past
      viewer_->seek(*tick);
      return;
    }
  }
  if (const auto tick =
          timelineTick(band_, viewer_->replay().timeline().length, x, y - top, dragging_)) {
    dragging_ = true;
    viewer_->seek(*tick);
  }
}

services::ProgramExit SdlDesktopHost::watch(records::Replay& replay) {
  const auto showScreen = [this](const records::Replay& shown) {
    const services::DisplayState& display = shown.display();
    openScreen({display.screenPixels.data(), display.palette.data()});
  };
  showScreen(replay);  // first: the window's remembered pace is known once it is open
  passNote_.reset();
  passScreen_.reset();
  updateOverlay();
  std::optional<Viewer> viewer;
  viewer.emplace(replay, pace_);
  viewer->holdWaits(true);
  viewer->seek(0);
  viewer_ = &*viewer;
  struct Leave {
    SdlDesktopHost& host;
    ~Leave() {
      host.clip_.reset();  // stopped: its demo is the replay's
      host.viewer_ = nullptr;
      if (host.video_) {
        host.video_->setViewerBand(nullptr);
        host.video_->setPace(host.pace_);
      }
    }
  } leave{*this};
  // The screen shown (the replay's, or a wait's held), the ticks a second that the pictures
  // are scheduled for, and whether the band waits to be drawn at the next picture.
  const services::DisplayState* screen = &replay.display();
  double picturePace = pace_;
  bool bandStale = true;
  // A demo dropped on the window is watched in place of the one before (without a trace).
  droppedReplay_.reset();
  droppedDemo_.reset();
  showBranchesOf(replay.demo());
  auto last = Clock::now();
  try {
    for (;;) {
      endRunIfAsked();
      pumpEvents();
      if (dropped_) {
        const std::string path = std::move(*dropped_);
        dropped_.reset();
        try {
          auto demo = std::make_unique<records::Demo>(readDemoOrLink(path));
          clip_.reset();  // a clip of the demo before goes with it
          auto next = std::make_unique<records::Replay>(*demo, demo->timeOfDay, std::nullopt,
                                                        nullptr, &passes_);
          viewer.emplace(*next, pace_);
          viewer->holdWaits(true);
          viewer->seek(0);
          viewer_ = &*viewer;
          droppedReplay_ = std::move(next);
          droppedDemo_ = std::move(demo);
          showScreen(*droppedReplay_);
          screen = &droppedReplay_->display();
          showBranchesOf(*droppedDemo_);
          if (settings_.note) {
            settings_.note("watching " + path);
          }
        } catch (const std::exception& failure) {
          if (settings_.note) {
            settings_.note(std::string("not watched: ") + failure.what());
          }
          viewer->showNote("not a demo", 3000);
        }
      }
      // Above the refresh the pictures go out once a refresh, as in live play (see
      // PictureSchedule), and the viewer plays on by as many ticks as are due at each.
      const double speedPace = viewer->speed() == 0 ? 1e6 : viewer->speed() * pace_;
      if (speedPace != picturePace) {
        picturePace = speedPace;
        video_->setPace(static_cast<int>(std::lround(std::max(speedPace, 1.0))));
      }
      viewer->advance(std::chrono::duration<double, std::milli>(Clock::now() - last).count());
      if (seekNoted_) {
        viewer->showNote("", 0);  // the seek is over
        seekNoted_ = false;
      }
      clipMade();
      // A long seek's time is not played on as well.
      const auto now = Clock::now();
      last = now;
      if (&viewer->screen() != screen) {
        screen = &viewer->screen();  // a wait's screen held, or the replay's again
        openScreen({screen->screenPixels.data(), screen->palette.data()});
      }
      const bool resized = video_->outputWidth() != band_.width;
      if (viewer->takeChanged() || resized) {
        video_->pictureComplete();  // a seek or a tick: the picture is whole
        video_->showPaused(!viewer->playing() && !viewer->ended());
        bandStale = true;
      }
      if (bandStale && video_->frameDueBy(Clock::now())) {
        // Drawn for the picture that goes out now, not for every tick in between.
        drawViewerBand(*viewer, std::max(video_->outputWidth(), 1), band_);
        video_->setViewerBand(&band_);
        bandStale = false;
      }
      refreshIfDue();
      Clock::time_point wake = clip_ ? now + kClipLooks : Clock::time_point::max();
      if (const auto due = viewer->millisecondsToNextTick()) {
        Clock::time_point tickDue = now + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double, std::milli>(*due));
        const auto frame = video_->nextFrameDue();
        if (!video_->picturesEachTick() && viewer->speed() != 0 && frame) {
          tickDue = std::max(tickDue, *frame);  // the ticks due meanwhile are played at the picture
        }
        wake = std::min(wake, tickDue);
      }
      waitForEvents(nextWake(wake));
    }
  } catch (const services::ProgramExit& exit) {
    return exit;
  }
}

void SdlDesktopHost::showBranchesOf(const records::Demo& demo) {
  branches_ = settings_.branchesOf ? settings_.branchesOf(demo) : std::vector<BranchListed>{};
  branchChosen_.reset();
  std::vector<std::uint32_t> ticks;
  for (const BranchListed& branch : branches_) {
    ticks.push_back(branch.tick);
  }
  if (viewer_ != nullptr) {
    viewer_->setBranches(std::move(ticks));
  }
  updateOverlay();
}

bool SdlDesktopHost::branchListKey(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint8_t kOne = 2;  // the set-1 codes of 1 to 9 follow each other
  constexpr std::uint8_t kEnter = 28;
  constexpr std::uint8_t kDelete = 83;  // after the prefix
  if (bytes.size() == 1 && bytes[0] >= kOne && bytes[0] < kOne + 9) {
    const std::size_t chosen = bytes[0] - kOne;
    if (chosen < branches_.size()) {
      branchChosen_ = chosen;
      updateOverlay();
    }
    return true;
  }
  if (!branchChosen_) {
    return false;
  }
  const BranchListed& branch = branches_[*branchChosen_];
  if (bytes == std::vector<std::uint8_t>{kEnter}) {
    dropped_ = branch.path;  // watched in place of the run, as a demo dropped on the window
    branchList_ = false;
    updateOverlay();
    return true;
  }
  if (bytes == std::vector<std::uint8_t>{kExtendedPrefix, kDelete}) {
    if (settings_.deleteBranch) {
      settings_.deleteBranch(branch.path);
    }
    showBranchesOf(viewer_->replay().demo());
    return true;
  }
  return false;
}

void SdlDesktopHost::goLive() {
  settings_.watching = false;
  keys_ = KeyQueue(KeyQueuePolicy{settings_.play.catchTaps, settings_.play.focusPause});
  keys_.onHandOver([this](std::uint8_t byte) { keyLog_.note(byte); });
  pacer_.setTicksPerSecond(pace_);
  if (video_) {
    video_->setPace(pace_);
    video_->showPaused(false);
  }
  raiseThreadPriority();
  updateOverlay();
}

}  // namespace tangleburr::hosts::sdl_window
