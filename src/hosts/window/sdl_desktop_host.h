#pragma once
// The window host's class, SdlDesktopHost, and what its parts share. Its members are defined
// by job: window_host.cpp the game's host (the screen, the keys and pauses, standard input,
// standing still, the remembered settings), window_events.cpp the waits and SDL's events
// (the keyboard, the controllers, the window's own), window_notes.cpp what the window says
// over the picture (the help, notes, the screenshot key, the score board), and
// window_watching.cpp watching a demo (the viewer, the long passes, the clip key, taking over).
//
// The live host on SDL2: the window's picture (window_video), its keyboard (window_input) and
// game controllers (gamepads) into the key queue, pauses paced on the monotonic clock, the freeze
// held in every call, waits that sleep on the X connection, standard input read without freezing
// the window, the remembered window settings, and a termination signal or a failed display ending
// the run cleanly.

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/window/board_client.h"
#include "hosts/window/gamepads.h"
#include "hosts/window/key_log.h"
#include "hosts/window/keymap.h"
#include "hosts/window/server_call_watch.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_input.h"
#include "hosts/window/window_video.h"
#include "hosts/window/x11_connection.h"
#include "live_host/bindings.h"
#include "live_host/board_submission.h"
#include "live_host/bound_input_map.h"
#include "live_host/controls_screen.h"
#include "live_host/key_queue.h"
#include "live_host/screenshot_key.h"
#include "live_host/set_one_keys.h"
#include "live_host/tick_pacer.h"
#include "live_host/turning.h"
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

namespace tangleburr::hosts::sdl_window {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Game controllers give no descriptor to wait on: SDL reads them, and finds one plugged in (which
// it reports as an event), only when its events are pumped. So a wait sleeps at most
// kControllerPoll while a controller is attached, and kControllerLook while none is, and pumps
// when it wakes: a controller's buttons arrive within 10 ms, a controller plugged in is found
// within a quarter of a second, and a quiet title screen wakes 4 times a second, not 100. (A
// wait on descriptors ends at a termination signal by itself.)
inline constexpr milliseconds kControllerPoll{10};
inline constexpr milliseconds kControllerLook{250};
// Where the display gives no descriptor to wait on, SDL's own wait sleeps at most this long
// while standard input is waited for, which it cannot see.
inline constexpr milliseconds kLongestSdlWait{10};
// How late SDL's own wait may end past its timeout (see waitForEvents).
inline constexpr milliseconds kSdlWaitLateness{17};
// How long the title's hint and a note (the pace just changed) stay over the picture.
inline constexpr milliseconds kHintShown{6000};
inline constexpr milliseconds kNoteShown{1500};
// A saved file's name, long enough to be read.
inline constexpr milliseconds kSavedShown{3000};
// Ends a wait for the window's events: from any thread (SDL_PushEvent may be called from any).
inline void wakeWindow() {
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  SDL_PushEvent(&event);
}

// The Escape key's press, which stops the watching.
inline constexpr std::uint8_t kEscape = setOneKeyOf("Escape").code;
inline bool isEscapePress(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() == 1 && bytes.front() == kEscape;
}
// What a score board made of a run, long enough to read a few lines; and how often a run being
// sent is looked at.
inline constexpr milliseconds kBoardShown{8000};
inline constexpr milliseconds kBoardLooks{50};
// Where the screenshot and clip keys say why they saved nothing (their folder is the room's).
inline constexpr const char* kNoPicturesFolder =
    "no pictures folder is known (XDG_PICTURES_DIR or HOME on Linux)";

// How long a call into the display may keep a termination request waiting (see
// ServerCallWatch).
inline constexpr milliseconds kServerPatience{500};

// A long pass (a replay's first pass, a seek) looks at the window and the signals this often,
// and says how far it is once it has gone on this long.
inline constexpr milliseconds kPassLooks{25};
inline constexpr milliseconds kPassShownAfter{150};
// While a clip is made, the viewer looks at it this often.
inline constexpr milliseconds kClipLooks{50};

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
  void heardTrace(std::string_view line) override {
    if (const auto heading = headingOfTraceLine(line)) {
      turning_.setHeading(*heading);
    }
  }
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
  const records::Replay* replayTakenOver() const override { return droppedReplay_.get(); }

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
  // The branches of the run watched, on the timeline and in the list; a key of the list (a
  // digit chooses, Enter watches, Delete deletes), true when it was the list's.
  void showBranchesOf(const records::Demo& demo);
  bool branchListKey(const std::vector<std::uint8_t>& bytes);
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
  void standStill();
  bool standing() const { return keys_.frozen() || helpShown_ || controls_.has_value(); }
  // The player's bindings and turning (window_controls.cpp): the remembered ones under
  // --bind's, at the window's opening; the Controls screen's once Done.
  void setUpControls();
  void useControls(const Bindings& bindings, Turning turning);
  // The Controls screen, over the picture while the game stands still; its inputs are taken
  // from the events before the keyboard and the controllers see them.
  void openControls();
  bool controlsInput(const SDL_Event& event);
  void controlsPress(Input input);
  // What the time brings to the inputs: one-switch's long press, the Controls screen's wait.
  void timedInputs();
  // Live play's key bytes on their way to the latch, turned as --turning says.
  void steered(const std::vector<std::uint8_t>& bytes);
  static double nowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
  }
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
  // The one writer of the screenshot and clip keys' files: `bytes()` as a new file `name` in the
  // pictures folder, said on standard error as "WHAT PATH" or "no WHAT: WHY". The file's name
  // (without its folder), or nothing.
  std::optional<std::string> savePicture(const std::string& what, const std::string& name,
                                         const std::function<const std::string&()>& bytes);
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
  InputMap inputs_ = InputMap::window();  // the keyboard's and the controllers', of bindings_
  Bindings bindings_;
  TurningBytes turning_;
  std::optional<ControlsScreen> controls_;
  bool controlsChanged_ = false;       // by the Controls screen: kept in the settings file
  bool helpForController_ = false;     // the help was asked for from a controller
  int screenAxes_[kControllerAxes]{};  // the Controls screen's: -1, 0 or 1 for each axis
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
  // A demo dropped on the window (or a branch chosen) while watching, watched in place of the
  // one before; kept once the watching ends, for a take-over of it.
  std::unique_ptr<records::Demo> droppedDemo_;
  std::unique_ptr<records::Replay> droppedReplay_;
  std::vector<BranchListed> branches_;  // of the run watched
  bool branchList_ = false;             // B: the list is shown
  std::optional<std::size_t> branchChosen_;
  // The run so far at the last game's end, until the next game begins; whether that game's
  // score is among the best scores.
  std::optional<std::string> endedRun_;
  bool endedRunKept_ = false;
  std::unique_ptr<BoardSubmission> submission_;  // while a run is sent
  std::vector<std::string> boardLines_;          // what came of the last one sent
  std::optional<Clock::time_point> boardUntil_;
};

}  // namespace tangleburr::hosts::sdl_window
