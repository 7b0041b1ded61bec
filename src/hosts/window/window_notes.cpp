/*
 * The window's overlay is rebuilt whole from the host's present state, with timed lines dropped
 * once their deadline has passed. A finished run goes to the score board as a submission that is
 * started here, looked at again on each refresh and turned into a timed result when it finishes.
 * Screenshots are saved under the pictures folder, and their outcome is shown as a timed note or
 * handed to the viewer.
 */
#include "hosts/window/sdl_desktop_host.h"

namespace tangleburr::hosts::sdl_window {

// The earliest of the three deadlines, or nothing when none is set: a hint ending in 8 s and a
// note ending in 3 s give the note's time.
std::optional<Clock::time_point> SdlDesktopHost::overlayChanges() const {
  std::optional<Clock::time_point> at = hintUntil_;
  if (noteUntil_ && (!at || *noteUntil_ < *at)) {
    at = noteUntil_;
  }
  if (boardUntil_ && (!at || *boardUntil_ < *at)) {
    at = boardUntil_;
  }
  return at;
}

void SdlDesktopHost::updateOverlay() {
  if (!video_) {
    return;
  }
  // One reading of the clock serves all three deadlines, so lines due at the same instant go
  // together.
  const auto now = Clock::now();
  if (hintUntil_ && now >= *hintUntil_) {
    hintUntil_.reset();
  }
  if (noteUntil_ && now >= *noteUntil_) {
    noteUntil_.reset();
  }
  if (boardUntil_ && now >= *boardUntil_) {
    boardUntil_.reset();
  }
  // Built from nothing each time; setOverlay() ignores an overlay equal to the last, so frequent
  // calls ask for no redraw.
  Overlay overlay;
  // At most one of these four shows: the controls hide the help, which hides the demo's end, which
  // hides the pause line.
  if (controls_) {
    overlay.panels.push_back({controls_->lines(), OverlayPlace::centre, true});
  } else if (helpShown_) {
    overlay.panels.push_back(
        {helpLines(bindings_, turning_.turning(), KeyNaming::window, helpForController_),
         OverlayPlace::centre, true});
  } else if (demoEnded_) {
    overlay.panels.push_back({{"demo ended \u2014 press a key"}, OverlayPlace::centre});
  } else if (keys_.frozen()) {
    // Below the playfield, where the snake never is: a paused player looks for it.
    overlay.panels.push_back({{"PAUSED \u2014 press a key"}, OverlayPlace::bottom});
  }
  if (viewer_ != nullptr || settings_.watching) {
    // Watching: the viewer's band says what is watched, and where.
  } else if (hintUntil_) {
    overlay.panels.push_back({{"press a key to play \u00b7 F1 help"}, OverlayPlace::bottom});
  }
  if (noteUntil_) {
    overlay.panels.push_back({{note_}, OverlayPlace::bottom});
  }
  // The top line follows a run's progress: being sent, then the result while its time lasts, then
  // the offer of F5 if a run is still held and a board is known.
  if (submission_) {
    overlay.panels.push_back({{"sending the run to the board\u2026"}, OverlayPlace::top});
  } else if (boardUntil_) {
    overlay.panels.push_back({boardLines_, OverlayPlace::top});
  } else if (endedRun_ && viewer_ == nullptr && !settings_.watching && board()) {
    overlay.panels.push_back({{"F5 sends this run to the board"}, OverlayPlace::top});
  }
  if (passNote_) {
    overlay.panels.push_back({{*passNote_}, OverlayPlace::centre});
  }
  if (branchList_ && viewer_ != nullptr) {
    // At most 38 characters a line, as the smallest window's overlay has room for.
    std::vector<std::string> lines = {branches_.empty() ? "no branches of this run yet"
                                                        : "branches of this run:"};
    for (std::size_t i = 0; i < branches_.size() && i < 9; ++i) {
      const BranchListed& branch = branches_[i];
      // With the first branch chosen, tick 1200 and score 85 give ">1 tick 1200 score 85 " and the
      // date. The list stops at nine because a branch is chosen by a single digit.
      lines.push_back(std::string(branchChosen_ == i ? ">" : " ") + std::to_string(i + 1) +
                      " tick " + std::to_string(branch.tick) + " score " +
                      std::to_string(branch.score) + " " + branch.date);
    }
    lines.emplace_back(branches_.empty() ? "P plays from here: that makes one"
                                         : "1-9 choose, Enter watch, Del delete");
    lines.emplace_back("B closes");
    overlay.panels.push_back({lines, OverlayPlace::centre});
  }
  video_->setOverlay(overlay);
  if (settings_.race != nullptr) {
    const app::Ghost& ghost = settings_.race->ghost();
    // A hidden ghost goes as a null `lit` with no points; setGhost() sees that change and redraws
    // without waiting for a tick. The split's text is passed either way.
    video_->setGhost({ghost.shown ? ghost.lit.data() : nullptr, ghost.points.data(),
                      ghost.shown ? ghost.points.size() : 0, ghost.version,
                      settings_.race->splits().text()});
  }
}

// A board given for this run wins even when empty: it then means no board, and the remembered one
// is not consulted.
std::optional<BoardAddress> SdlDesktopHost::board() const {
  if (settings_.board) {
    return settings_.board->empty() ? std::nullopt : parseBoardAddress(*settings_.board);
  }
  return remembered_.board ? parseBoardAddress(*remembered_.board) : std::nullopt;
}

void SdlDesktopHost::sendRun() {
  const auto shown = [this](std::vector<std::string> lines, const std::string& message) {
    if (settings_.note) {
      settings_.note(message);
    }
    boardLines_ = std::move(lines);
    boardUntil_ = Clock::now() + kBoardShown;
    updateOverlay();
  };
  if (settings_.watching || submission_) {
    return;  // a watched run is not the player's; one run is sent at a time
  }
  if (!endedRun_) {
    shown({"F5 sends a run once its game is over"},
          "F5 sends the run to the score board once a game is over");
    return;
  }
  const auto address = board();
  if (!address) {
    shown({"no score board is set:", "tangleburr --board URL names one"},
          "no score board is set: tangleburr --board URL names one (it is remembered)");
    return;
  }
  // The name as --player gave it for this run, else as remembered; none: anonymous.
  const std::string player = settings_.player ? *settings_.player : remembered_.player.value_or("");
  // The last result's deadline is cleared so that its lines cannot come back after this
  // submission. The look that follows puts up the sending line, or the result if it has already
  // finished.
  submission_ = std::make_unique<BoardSubmission>(*address, *endedRun_, player);
  boardUntil_.reset();
  boardLooked();
}

// Called on each refresh while a submission is under way; until it finishes, only the overlay is
// brought up to date.
void SdlDesktopHost::boardLooked() {
  if (!submission_ || !submission_->finished()) {
    updateOverlay();
    return;
  }
  // The outcome is held in a local before the submission is destroyed, as the lines below still
  // use it.
  SubmissionOutcome outcome = submission_->outcome();
  submission_.reset();
  if (!outcome.accepted) {
    // A run that was not accepted stays in `endedRun_`, so F5 can send it again.
    const std::string kept =
        endedRunKept_ ? "it stays in the best scores" : "it was not among the best scores";
    outcome.lines.push_back(kept);
    outcome.message += "; " + kept;
  } else {
    endedRun_.reset();  // sent once
  }
  if (settings_.note) {
    settings_.note(outcome.message);
  }
  boardLines_ = std::move(outcome.lines);
  boardUntil_ = Clock::now() + kBoardShown;
  updateOverlay();
}

void SdlDesktopHost::takeScreenshot() {
  if (!video_ || !shown_) {
    return;
  }
  // The game's own screen, as --screenshot writes it: the overlay is only on what is presented.
  auto screen = std::make_unique<services::DisplayState>();
  screen->screenMode = services::kGraphicsMode;
  std::copy(shown_->pixels, shown_->pixels + services::kScreenBytes, screen->screenPixels.begin());
  std::copy(shown_->palette, shown_->palette + screen->palette.size(), screen->palette.begin());
  // The viewer's tick names a watched picture; live play uses the count that pause() raises once
  // per tick.
  const std::uint32_t tick = viewer_ != nullptr ? viewer_->tick() : ticksEnded_;
  const std::tm local = localCalendar(std::time(nullptr));
  std::string png;
  // The PNG is encoded only when savePicture() asks for it, after a folder was found, and a
  // failure in encoding is caught there. `png` lives outside the lambda so that the returned
  // reference stays valid.
  const auto saved =
      savePicture("screenshot", screenshotFileName(local, tick), [&]() -> const std::string& {
        png = records::encodeScreenPng(*screen);
        return png;
      });
  const std::string name = saved.value_or("");
  // The viewer times its own note, in milliseconds, so `noteUntil_` is left alone.
  if (viewer_ != nullptr) {
    viewer_->showNote(saved ? "saved " + name : "no screenshot (see the terminal)",
                      std::chrono::duration<double, std::milli>(kSavedShown).count());
    return;
  }
  note_ = saved ? "saved " + name : "no screenshot (see the terminal)";
  noteUntil_ = Clock::now() + kSavedShown;
  updateOverlay();
}

std::optional<std::string> SdlDesktopHost::savePicture(
    const std::string& what, const std::string& name,
    const std::function<const std::string&()>& bytes) {
  // This reason stands when there is no folder; an exception replaces it with its own text.
  std::string error = kNoPicturesFolder;
  std::optional<std::string> saved;
  if (const auto folder = userPicturesFolder()) {
    try {
      saved = saveNewPicture(*folder, name, bytes(), error);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  }
  if (settings_.note) {
    settings_.note(saved ? what + " " + *saved : "no " + what + ": " + error);
  }
  if (!saved) {
    return std::nullopt;
  }
  // The note above gets the full path, the caller only the last part: "/pictures/a.png" gives
  // "a.png".
  return std::filesystem::path(*saved).filename().string();
}

}  // namespace tangleburr::hosts::sdl_window
