#pragma once
// A demo replayed so that it can be watched back and forth: it lands on the state after any tick,
// exactly as a straight replay reaches it. One pass over the whole run at the start keeps a copy
// of the run's whole state every so many ticks (a snapshot) and what the timeline shows; a seek
// then puts back the nearest snapshot at or before the tick and plays on from there.
//
// The run's whole state at the end of a tick is the GameState, the DisplayState, the services'
// keyboard (latch, buffer, flags) and random generator, and where the playback stands in the
// demo; nothing else lives on from one tick to the next. The game goes on from such a copy
// through game::resumeProgramAfterTick.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_cycle.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "services/services.h"

namespace tangleburr::records {

// What a run holds, for its timeline: its length and its games.
struct RunTimeline {
  struct Game {
    std::uint32_t firstTick = 0;  // the run's number of the game's first tick
    std::uint32_t lastTick = 0;   // of its last tick so far (firstTick - 1 before any)
    bool died = false;            // its last tick found a collision
    int score = 0;                // at its last tick
  };
  std::uint32_t length = 0;  // the ticks that the whole run completes
  std::vector<Game> games;

  // The game that tick `tick` belongs to (the one before it, between games); nothing before the
  // first game's first tick.
  std::optional<std::size_t> gameAt(std::uint32_t tick) const;
};

class Replay {
 public:
  // Plays `demo` once, through to its end (or to the end of tick `stopAfter`), for the
  // snapshots and the timeline; the replay then stands at the run's end. `firstPass`, when
  // given, is told of every game start and tick once, in the run's order, as the seeks first
  // reach them (a trace written while watching); seeks never skip over a tick it has not seen.
  Replay(const Demo& demo, float timeOfDay, std::optional<std::uint32_t> stopAfter = {},
         game::GameObserver* firstPass = nullptr);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Goes to the state after tick `tick`, 0 being the program's start; past the run's last tick,
  // to the run's end, the state in which the program ended.
  void seek(std::uint32_t tick);

  // The ticks completed at the state shown.
  std::uint32_t tick() const { return playback_.position().ticksEnded; }
  // True at the run's end.
  bool ended() const { return where_ == Where::ended; }
  const services::DisplayState& display() const { return *display_; }
  // The demo replayed and the time of day it is played with, for a clip of it.
  const Demo& demo() const { return demo_; }
  float timeOfDay() const { return timeOfDay_; }
  // The score of the game at the state shown.
  int score() const { return static_cast<int>(game_->score); }
  const RunTimeline& timeline() const { return timeline_; }
  // The trace line of the tick shown (empty at the program's start): what a straight replay
  // writes for it.
  std::string tickLine() const;

  // A screen the game showed while it waited between two ticks: after a game's last tick, the
  // game-over line; before a game's first tick, its title screen.
  struct WaitScreen {
    enum class Wait { gameOver, title };
    Wait wait;
    services::DisplayState screen;
  };
  // The screens of the waits that the game went through between the tick before the one shown
  // and that one, oldest first, when the last seek played through them: a seek to the tick
  // after the one shown always does. Kept only after the first pass.
  const std::vector<WaitScreen>& waitScreens() const { return waitScreens_; }

  // What the snapshots hold, in bytes, and how many ticks apart they lie.
  std::size_t snapshotBytes() const;
  std::uint32_t snapshotInterval() const { return interval_; }

 private:
  struct Snapshot;
  class LandingHost;
  class Observer;
  enum class Where { start, afterTick, ended };

  // Plays on from the state as it stands until the pause of tick `target`, or the run's end.
  void playTo(std::uint32_t target);
  void tickEnded();
  // The host underneath is looked at: in a wait, when one is ahead.
  void hostLookedAt();
  void restore(std::uint32_t snapshotTick);
  void keepSnapshot();

  const Demo& demo_;
  float timeOfDay_;
  std::unique_ptr<LandingHost> landing_;
  DemoPlayback playback_;
  std::unique_ptr<services::DisplayState> display_;
  std::unique_ptr<game::GameState> game_;
  services::Services services_;
  std::unique_ptr<Observer> observer_;
  game::GameObserver* firstPass_;

  Where where_ = Where::start;
  int games_ = 0;  // games started so far
  std::uint32_t target_ = 0;
  bool scanning_ = false;
  std::optional<std::uint32_t> stopAfter_;
  std::uint32_t interval_;
  std::vector<std::unique_ptr<Snapshot>> snapshots_;  // [k] after tick (k + 1) * interval_
  RunTimeline timeline_;
  // The wait that the game comes to next, if it comes to one before its next tick, and the
  // screens of those it went through since its last tick.
  std::optional<WaitScreen::Wait> waitAhead_;
  std::vector<WaitScreen> waitsSinceTick_;  // since the last tick's end
  std::vector<WaitScreen> waitScreens_;     // before the tick landed on, or the run's end
  int reportedGames_ = 0;
  std::uint32_t reportedTicks_ = 0;
};

}  // namespace tangleburr::records
