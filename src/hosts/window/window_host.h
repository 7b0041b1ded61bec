#pragma once
// The live host: a window on the desktop, the real keyboard, game controllers and clock, paced
// pauses.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/race.h"
#include "records/demo_recorder.h"
#include "records/replay.h"
#include "services/host.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {

// A branch of the watched run (player_files/best_scores.h), as the viewer lists it.
struct BranchListed {
  std::uint32_t tick = 0;
  int score = 0;
  std::string date;
  std::string path;  // its demo file
};

struct DesktopSettings {
  // The pace, the window's size and look and the aids, as the command line gives them; the
  // remembered settings fill in what it leaves out.
  app::PlayOptions play;
  std::optional<float> timeOfDay;  // instead of the clock
  // A demo is watched: the keyboard feeds no latch; Pause freezes, Escape stops watching.
  bool watching = false;
  // The remembered settings: read when the window opens, written when it closes.
  std::optional<std::string> settingsFile;
  // The score board that F5 sends a finished game's run to, as --board gave it: an address
  // (remembered from then on), or empty to forget the remembered one; nothing to keep it.
  std::optional<std::string> board;
  // The name runs are sent under, as --player gave it (remembered), empty to forget it.
  std::optional<std::string> player;
  // Gets a line for standard error.
  std::function<void(const std::string&)> note;
  // Writes what the run made when it cannot unwind: the display connection lost (the program
  // then ends with status 1), or a termination request while a call into the display does not
  // come back (see ServerCallWatch). False when an output could not be written.
  std::function<bool()> onServerLost;
  // A file dropped on the window in live play: the live run ends (as when the window is closed),
  // and this is told the file's name, to watch it next.
  std::function<void(const std::string&)> onDemoDropped;
  // The branches of a watched run, oldest first, for the viewer's timeline and its list (B);
  // deleting one, by its demo's path. Nothing: none are listed.
  std::function<std::vector<BranchListed>(const records::Demo&)> branchesOf;
  std::function<void(const std::string&)> deleteBranch;
  // Live play races a recorded run: its ghost and splits are drawn over the picture.
  const app::Race* race = nullptr;
};

class DesktopHost : public services::Host {
 public:
  // Watches `replay` in the window with the viewer (viewer/viewer.h), from its start and
  // playing, until Escape, the window's close, a termination request or P (the replay then
  // stands at the tick shown, ExitCause::takenOver), which it returns; the
  // window shows the replay's screen and the viewer's overlay over it. The exit status comes
  // with the cause: a termination signal gives its own.
  virtual services::ProgramExit watch(records::Replay& replay) = 0;
  // What hears of the long passes over a watched demo: a replay's first pass and its seeks. A
  // pass that goes on for long opens the window if it is not open yet and says how far it is;
  // Escape, the window's close and a termination request stop it within a few hundredths of a
  // second, by the ProgramExit that watch() would have returned.
  virtual records::PassProgress& passProgress() = 0;
  // A watched demo has ended: the window keeps showing the last picture, saying so, until a key
  // (or a controller's button) is pressed, the window is closed or the program is told to end.
  // The exit status of a hold that ended as the program does (closed, or told to end by a
  // signal); nothing after a key.
  virtual std::optional<int> showUntilKeyOrClose() = 0;
  // A live run is recorded by `recorder` (nullptr once it has ended): it hears of the pace that
  // the window keeps, the remembered one or the pace keys', for the demo's record of the run.
  virtual void recordPaceTo(records::DemoRecorder* recorder) = 0;
  // A line of the live run's trace, as it is made: the heading to turn from (--turning).
  virtual void heardTrace(std::string_view line) = 0;
  // A game of the live run has ended: until the next game begins, F5 sends `demoText` (the run
  // so far) to the score board. `kept` says whether the game's score is among the best scores.
  virtual void gameEnded(std::string demoText, bool kept) = 0;
  // After watch() returned ExitCause::takenOver (P, play from here): the window plays live from
  // now on, at the pace it keeps, its keyboard feeding the latch; the picture stays.
  virtual void goLive() = 0;
  // After watch() returned ExitCause::takenOver: the replay that the viewer showed, when it was
  // not the one handed to watch() (a demo dropped on the window, a branch watched from the
  // list); it lives as long as the host.
  virtual const records::Replay* replayTakenOver() const = 0;
};

// Nothing is opened until the game's first setScreenMode; the host hands everything back when
// destroyed.
std::unique_ptr<DesktopHost> makeDesktopHost(const DesktopSettings& settings);

}  // namespace tangleburr::hosts
