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
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_cycle.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/trace.h"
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

// Told now and then how a long pass over a run goes (a replay's first pass, a seek, a clip's
// pass), so that a host can show it and stop it. passing() may throw: the pass then stops at the
// end of the tick it has reached, and the exception goes on to the pass's caller.
class PassProgress {
 public:
  virtual ~PassProgress() = default;
  // `done` ticks of the pass's `total` so far (a first pass's total is a guess: the demo's end,
  // which it may not reach); called every kTicksBetweenProgress ticks.
  virtual void passing(std::uint32_t done, std::uint32_t total) = 0;
};
inline constexpr std::uint32_t kTicksBetweenProgress = 64;

// The run's whole state after a tick (at tick 0, the program's start), to go on from.
struct RunPoint {
  game::GameState game;
  services::DisplayState display;
  services::KeyboardState keyboard;
  std::uint32_t randomState = services::kRandomStartState;
  DemoPlayback::Position playback;
  int games = 0;  // games started so far
};

// Plays `demo`'s run (with `timeOfDay`) headless from `from` on, or from the program's start
// without it, to the end of tick `lastTick` or the run's end, telling `observer` of each game
// start and tick after `from`. What `progress` throws goes on to the caller.
void playRunOn(const Demo& demo, float timeOfDay, const RunPoint* from, std::uint32_t lastTick,
               game::GameObserver* observer, PassProgress* progress = nullptr);

// Calls a PassProgress every kTicksBetweenProgress ticks of a pass; what it throws is kept, to be
// thrown again once the game's calls have unwound to the pass's caller.
class ProgressCheck {
 public:
  ProgressCheck(PassProgress* progress, std::uint32_t total) : progress_(progress), total_(total) {}
  // One more tick of the pass: true when the progress threw and the pass must unwind.
  bool tickStops() {
    if (progress_ == nullptr || ++done_ % kTicksBetweenProgress != 0) {
      return false;
    }
    try {
      progress_->passing(done_, total_);
    } catch (...) {
      stopped_ = std::current_exception();
      return true;
    }
    return false;
  }
  void rethrowIfStopped() {
    if (stopped_) {
      std::rethrow_exception(std::exchange(stopped_, nullptr));
    }
  }

 private:
  PassProgress* progress_;
  std::uint32_t total_;
  std::uint32_t done_ = 0;
  std::exception_ptr stopped_;
};

class Replay {
 public:
  // Plays `demo` once, through to its end (or to the end of tick `stopAfter`), for the
  // snapshots and the timeline; the replay then stands at the run's end. `firstPass`, when
  // given, is told of every game start and tick once, in the run's order, as the seeks first
  // reach them (a trace written while watching); seeks never skip over a tick it has not seen.
  // `progress`, when given, hears how the first pass and every seek go, and may stop them (a
  // seek stopped leaves the replay at the tick it reached).
  Replay(const Demo& demo, float timeOfDay, std::optional<std::uint32_t> stopAfter = {},
         game::GameObserver* firstPass = nullptr, PassProgress* progress = nullptr);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Goes to the state after tick `tick`: in its pause, before any wait that follows it, as
  // DemoPlayback::stopAfter ends a run. Tick 0 is the moment right before the first tick reads
  // the latch (the first game's playfield, after its title wait), where a demo's `end 1` ends
  // the run. Past the run's last tick, to the run's end: the state in which the program ended,
  // after the waits that follow the last tick.
  void seek(std::uint32_t tick);

  // The ticks completed at the state shown.
  std::uint32_t tick() const;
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
  // Its fields as numbers, without the CRC: cheap enough for every tick (a race's ghost).
  TickRecord tickRecord() const;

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

  // The nearest snapshot at or before tick `tick` (the program's start before the first): where
  // a pass of its own that needs that tick goes on from.
  std::unique_ptr<RunPoint> pointBefore(std::uint32_t tick) const;
  // The run's whole state where the replay stands, in the pause of the tick shown, to go on from
  // (a take-over); at tick 0, the program's start, with the playback's place as it stands there
  // (the events that the first title wait took). Nothing at the run's end.
  std::unique_ptr<RunPoint> pointHere() const;

  // The last tick that the first-pass observer has been told of.
  std::uint32_t firstPassReached() const { return reportedTicks_; }

  // What the snapshots hold, in bytes, and how many ticks apart they lie.
  std::size_t snapshotBytes() const;
  std::uint32_t snapshotInterval() const { return interval_; }

 private:
  using Snapshot = RunPoint;
  class LandingHost;
  class Playback;
  class Observer;
  // The program's start (nothing run yet), tick 0 (the first latch read not taken, from which
  // the run cannot go on: it is played again from its start), the pause of a tick, the end.
  enum class Where { start, beforeFirstTick, afterTick, ended };

  // Plays on from the state as it stands until the pause of tick `target`, or the run's end.
  // `ticks` is what the progress is told the pass will take.
  void playTo(std::uint32_t target, std::uint32_t ticks);
  void tickEnded();
  // The host underneath is looked at: in a wait, when one is ahead.
  void hostLookedAt();
  // The first tick's latch read comes: tick 0 is landed on there.
  void firstLatchRead();
  void restore(std::uint32_t snapshotTick);
  void keepSnapshot();

  const Demo& demo_;
  float timeOfDay_;
  std::unique_ptr<LandingHost> landing_;
  std::unique_ptr<Playback> playback_;
  std::unique_ptr<services::DisplayState> display_;
  std::unique_ptr<game::GameState> game_;
  services::Services services_;
  std::unique_ptr<Observer> observer_;
  game::GameObserver* firstPass_;
  PassProgress* progress_;
  std::optional<ProgressCheck> check_;  // while a pass goes on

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
