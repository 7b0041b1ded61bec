// The live host on SDL2: the window's picture (window_video), its keyboard (window_input) and
// game controllers (gamepads) into the key queue, pauses paced on the monotonic clock, the freeze
// held in every call, waits that sleep on the X connection, standard input read without freezing
// the window, the remembered window settings, and a termination signal or a failed display ending
// the run cleanly.

#include "hosts/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/board_client.h"
#include "hosts/window/gamepads.h"
#include "hosts/window/key_log.h"
#include "hosts/window/server_call_watch.h"
#include "hosts/window/window_input.h"
#include "hosts/window/window_video.h"
#include "hosts/window/x11_connection.h"
#include "live_host/board_submission.h"
#include "live_host/key_queue.h"
#include "live_host/screenshot_key.h"
#include "live_host/set_one_keys.h"
#include "live_host/tick_pacer.h"
#include "picture/overlay.h"
#include "platform/demo_file.h"
#include "platform/descriptor_wait.h"
#include "platform/local_time.h"
#include "platform/standard_input.h"
#include "platform/termination_signals.h"
#include "platform/thread_priority.h"
#include "player_files/settings.h"
#include "player_files/settings_file.h"
#include "records/clip.h"
#include "records/screenshot_png.h"
#include "services/program_exit.h"
#include "viewer/clip_job.h"
#include "viewer/input_strip.h"
#include "viewer/viewer.h"

namespace tangleburr::hosts {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Game controllers give no descriptor to wait on: SDL reads them, and finds one plugged in (which
// it reports as an event), only when its events are pumped. So a wait sleeps at most
// kControllerPoll while a controller is attached, and kControllerLook while none is, and pumps
// when it wakes: a controller's buttons arrive within 10 ms, a controller plugged in is found
// within a quarter of a second, and a quiet title screen wakes 4 times a second, not 100. (A
// wait on descriptors ends at a termination signal by itself.)
constexpr milliseconds kControllerPoll{10};
constexpr milliseconds kControllerLook{250};
// Where the display gives no descriptor to wait on, SDL's own wait sleeps at most this long
// while standard input is waited for, which it cannot see.
constexpr milliseconds kLongestSdlWait{10};
// How late SDL's own wait may end past its timeout (see waitForEvents).
constexpr milliseconds kSdlWaitLateness{17};
// How long the title's hint and a note (the pace just changed) stay over the picture.
constexpr milliseconds kHintShown{6000};
constexpr milliseconds kNoteShown{1500};
// A saved file's name, long enough to be read.
constexpr milliseconds kSavedShown{3000};
// Ends a wait for the window's events: from any thread (SDL_PushEvent may be called from any).
void wakeWindow() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

// The Escape key's press, which stops the watching.
constexpr std::uint8_t kEscape = setOneKeyOf("Escape").code;
bool isEscapePress(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() == 1 && bytes.front() == kEscape;
}
// What a score board made of a run, long enough to read a few lines; and how often a run being
// sent is looked at.
constexpr milliseconds kBoardShown{8000};
constexpr milliseconds kBoardLooks{50};
// Where the screenshot and clip keys say why they saved nothing (their folder is the room's).
constexpr const char* kNoPicturesFolder =
    "no pictures folder is known (XDG_PICTURES_DIR or HOME on Linux)";

// F1's panel: the controls, at most 36 characters a line, so that it fits the smallest window.
const std::vector<std::string> kHelpLines = {
    "        TANGLEBURR \u2014 the controls",
    "",
    "arrows, keypad 8 4 6 2  steer",
    "any key          leave the title",
    "Escape           quit the game",
    "Pause            freeze, then a key",
    "F11, Alt+Enter   full screen",
    "Ctrl+-, Ctrl+=   slower, faster",
    "F12, Print       screenshot (PNG)",
    "F5 at game over  send the run to the",
    "                 score board, if set",
    "F1               this help",
    "",
    "         press a key to go back",
};
// How long a call into the display may keep a termination request waiting (see
// ServerCallWatch).
constexpr milliseconds kServerPatience{500};

// A long pass (a replay's first pass, a seek) looks at the window and the signals this often,
// and says how far it is once it has gone on this long.
constexpr milliseconds kPassLooks{25};
constexpr milliseconds kPassShownAfter{150};
// While a clip is made, the viewer looks at it this often.
constexpr milliseconds kClipLooks{50};

class SdlDesktopHost final : public DesktopHost {
 public:
  explicit SdlDesktopHost(const DesktopSettings& settings);
  ~SdlDesktopHost() override;
  SdlDesktopHost(const SdlDesktopHost&) = delete;
  SdlDesktopHost& operator=(const SdlDesktopHost&) = delete;

  void openScreen(services::ScreenView view) override;
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override;
  bool standardInputRedirected() override { return standardInputRedirected_; }
  std::optional<std::uint8_t> readStandardInputByte() override;
  std::optional<int> showUntilKeyOrClose() override;
  services::ProgramExit watch(records::Replay& replay) override;
  void recordPaceTo(records::DemoRecorder* recorder) override {
    paceRecord_ = recorder;
    tellPace();
  }
  void gameEnded(std::string demoText, bool kept) override {
    endedRun_ = std::move(demoText);
    endedRunKept_ = kept;
    updateOverlay();
  }
  records::PassProgress& passProgress() override { return passes_; }
  void goLive() override;

 private:
  void tellPace() {
    if (paceRecord_ != nullptr) {
      paceRecord_->notePace(pace_);
    }
  }
  class Passes final : public records::PassProgress {
   public:
    explicit Passes(SdlDesktopHost& host) : host_(host) {}
    void passing(std::uint32_t done, std::uint32_t total) override { host_.passing(done, total); }

   private:
    SdlDesktopHost& host_;
  };
  // A long pass goes on: the signals looked at, and now and then the window opened, told how
  // far it is and its events handled.
  void passing(std::uint32_t done, std::uint32_t total);
  // A clip being made: saved and said once it is done.
  void clipMade();
  // Watching with the viewer: a command from its keys, a mouse event on its timeline.
  void viewerCommand(ViewerCommand command);
  void viewerMouse(const SDL_Event& event);
  // The game has run since the host's last call, and may have drawn.
  void gameRan();
  // Ends the run when a termination signal was noted or the display reported an error.
  static void endRunIfAsked();
  // Waits until `until` at the latest for events, which it handles, or for `input` (a
  // descriptor, or -1) to have something to read; true in that case.
  bool waitForEvents(Clock::time_point until, int input = -1);
  void pumpEvents();
  // Whether a wait that ended without word from the X server pumps all the same, for the game
  // controllers: at every wake while one is attached, else once kControllerLook has passed.
  bool controllersDue() const;
  void handleQueuedEvents();
  void handleEvent(const SDL_Event& event);
  void handleWindowEvent(const SDL_WindowEvent& event);
  void refreshIfDue();
  Clock::time_point nextWake(Clock::time_point limit) const;
  // A key event's bytes, from the keyboard or a controller.
  void keyEvent(const std::vector<std::uint8_t>& bytes);
  // Keeps the window serviced while the freeze holds or the help is shown; the window's title
  // and the overlay say so.
  void holdWhileStanding();
  bool standing() const { return keys_.frozen() || helpShown_; }
  // The host's own keys.
  void hostAction(HostAction action);
  void changePace(int direction);
  // F5 on the game-over screen: the run so far sent to the score board, on a thread of its own;
  // what the board made of it is shown once it answers (boardLooked).
  void sendRun();
  void boardLooked();
  // The score board's address, from the command line or remembered; nothing when none is set.
  std::optional<BoardAddress> board() const;
  // F12 or Print Screen: the game's screen as a PNG in the pictures folder, said on standard
  // error and in a note over the picture.
  void takeScreenshot();
  // C while watching: a clip of the last ten seconds up to the tick shown, as --clip writes
  // one, beside the screenshots.
  void saveClip();
  // What the overlay says now, handed to the picture; and when that changes by itself next.
  void updateOverlay();
  std::optional<Clock::time_point> overlayChanges() const;
  SettingsNote note() const;
  void readSettings();
  void writeSettings();

  DesktopSettings settings_;
  ServerCallWatch serverWatch_;  // made before the window and gone after it
  bool standardInputRedirected_;
  KeyLog keyLog_;
  KeyQueue keys_;
  InputMap inputs_ = InputMap::window();  // the keyboard's and the controllers'
  WindowKeys keyboard_{inputs_,
                       [this](const std::vector<std::uint8_t>& bytes) { keyEvent(bytes); }};
  TickPacer pacer_;
  RememberedWindow remembered_;
  std::optional<WindowVideo> video_;  // from the game's first setScreenMode on
  std::optional<Gamepads> gamepads_;  // likewise; closed before the video
  Clock::time_point lastPump_{};      // when SDL's events were last pumped
  bool focused_ = true;               // the window has the keyboard focus, as far as is known
  bool minimised_ = false;
  bool viewerPressed_ = false;                 // watching: a key or button was pressed
  Viewer* viewer_ = nullptr;                   // while watch() goes on
  std::optional<services::ScreenView> shown_;  // the game's screen, for the screenshot key
  std::optional<std::string> dropped_;         // a file dropped on the window while watching
  std::uint32_t ticksEnded_ = 0;
  ViewerKeys viewerKeys_;
  ViewerBand band_;
  bool dragging_ = false;  // the timeline's position is being dragged
  int pace_;
  bool paceChanged_ = false;  // by the pace keys
  records::DemoRecorder* paceRecord_ = nullptr;
  bool helpShown_ = false;
  bool demoEnded_ = false;
  std::optional<Clock::time_point> hintUntil_;  // the title's hint, until the first key
  std::string note_;
  std::optional<Clock::time_point> noteUntil_;
  Passes passes_{*this};
  Clock::time_point passBegan_{};
  Clock::time_point nextPassLook_{};
  bool inPass_ = false;                                 // events are handled from within a pass
  bool seekNoted_ = false;                              // the viewer's note says how a seek goes
  std::optional<std::string> passNote_;                 // the overlay's, during a first pass
  std::unique_ptr<services::DisplayState> passScreen_;  // shown before the replay's screen
  std::unique_ptr<ClipJob> clip_;                       // while a clip is made
  // The run so far at the last game's end, until the next game begins; whether that game's
  // score is among the best scores.
  std::optional<std::string> endedRun_;
  bool endedRunKept_ = false;
  std::unique_ptr<BoardSubmission> submission_;  // while a run is sent
  std::vector<std::string> boardLines_;          // what came of the last one sent
  std::optional<Clock::time_point> boardUntil_;
};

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
  state.otherLines = remembered_.otherLines;
  // --board sets the board from this run on ('' forgets it); without it, as remembered.
  state.board = !settings_.board ? remembered_.board
                : settings_.board->empty()
                    ? std::nullopt
                    : std::optional(parseBoardAddress(*settings_.board)->text());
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
  Overlay overlay;
  if (helpShown_) {
    overlay.panels.push_back({kHelpLines, OverlayPlace::centre, true});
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
  video_->setOverlay(overlay);
  if (settings_.race != nullptr) {
    const app::Ghost& ghost = settings_.race->ghost();
    video_->setGhost({ghost.shown ? ghost.lit.data() : nullptr, ghost.points.data(),
                      ghost.shown ? ghost.points.size() : 0, ghost.version,
                      settings_.race->splits().text()});
  }
}

void SdlDesktopHost::hostAction(HostAction action) {
  if (viewer_ != nullptr && action != HostAction::fullScreen && action != HostAction::screenshot) {
    // The viewer has its own help and speeds.
    if (action == HostAction::help) {
      viewer_->apply(ViewerCommand::toggleHelp);
    } else if (action == HostAction::sendRun) {
      viewer_->showNote("a watched run is sent from the board's page", 2000);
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
    case HostAction::clip:  // no key of the window's own map does these yet
    case HostAction::controls:
    case HostAction::quit:
      return;
  }
}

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
  submission_ = std::make_unique<BoardSubmission>(*address, *endedRun_, std::string());
  boardUntil_.reset();
  boardLooked();
}

void SdlDesktopHost::boardLooked() {
  if (!submission_ || !submission_->finished()) {
    updateOverlay();
    return;
  }
  SubmissionOutcome outcome = submission_->outcome();
  submission_.reset();
  if (!outcome.accepted) {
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
  const std::uint32_t tick = viewer_ != nullptr ? viewer_->tick() : ticksEnded_;
  const std::time_t now = std::time(nullptr);
  const std::tm local = localCalendar(now);
  const auto folder = userPicturesFolder();
  std::string error = kNoPicturesFolder;
  std::optional<std::string> saved;
  if (folder) {
    try {
      saved = saveNewPicture(*folder, screenshotFileName(local, tick),
                             records::encodeScreenPng(*screen), error);
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  }
  if (settings_.note) {
    settings_.note(saved ? "screenshot " + *saved : "no screenshot: " + error);
  }
  const std::string name = saved ? std::filesystem::path(*saved).filename().string() : "";
  if (viewer_ != nullptr) {
    viewer_->showNote(saved ? "saved " + name : "no screenshot (see the terminal)",
                      std::chrono::duration<double, std::milli>(kSavedShown).count());
    return;
  }
  note_ = saved ? "saved " + name : "no screenshot (see the terminal)";
  noteUntil_ = Clock::now() + kSavedShown;
  updateOverlay();
}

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
  std::string error = clip->error();
  std::optional<std::string> saved;
  if (error.empty()) {
    error = kNoPicturesFolder;
    if (const auto folder = userPicturesFolder()) {
      try {
        saved = saveNewPicture(*folder, clip->name(), clip->bytes(), error);
      } catch (const std::exception& failure) {
        error = failure.what();
      }
    }
  }
  if (settings_.note) {
    settings_.note(saved ? "clip " + *saved : "no clip: " + error);
  }
  if (viewer_ != nullptr) {
    viewer_->showNote(saved ? "saved " + std::filesystem::path(*saved).filename().string()
                            : "no clip (see the terminal)",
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
  switch (event.type) {
    case SDL_QUIT:
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A paused player's Ctrl may be a pace key's, which must not end the pause.
      keyboard_.setStanding(!settings_.watching && standing());
      hostAction(keyboard_.handle(event.key));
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
    keys_.arrive(bytes);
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

void SdlDesktopHost::holdWhileStanding() {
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
  holdWhileStanding();
  return keys_.takeForRead();
}

std::uint8_t SdlDesktopHost::waitKeyByte() {
  gameRan();
  if (video_) {
    video_->pictureComplete();
  }
  for (;;) {
    endRunIfAsked();
    holdWhileStanding();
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
  auto end = pacer_.pauseEnd(Clock::now());
  const KeyQueue::PauseDelivery delivery(keys_, deliver);
  refreshIfDue();
  for (;;) {
    if (standing()) {
      holdWhileStanding();
      end = pacer_.currentPauseEnd();  // later by the time the game stood
    }
    if (Clock::now() >= end) {
      break;
    }
    waitForEvents(nextWake(end));
    endRunIfAsked();
    refreshIfDue();
  }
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
  std::unique_ptr<records::Demo> droppedDemo;
  std::unique_ptr<records::Replay> droppedReplay;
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
          droppedReplay = std::move(next);
          droppedDemo = std::move(demo);
          showScreen(*droppedReplay);
          screen = &droppedReplay->display();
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
  holdWhileStanding();
  for (;;) {
    endRunIfAsked();
    refreshIfDue();
    if (waitForEvents(nextWake(Clock::time_point::max()), kStandardInput)) {
      return readByte(kStandardInput);
    }
  }
}

}  // namespace

std::unique_ptr<DesktopHost> makeDesktopHost(const DesktopSettings& settings) {
  return std::make_unique<SdlDesktopHost>(settings);
}

}  // namespace tangleburr::hosts
