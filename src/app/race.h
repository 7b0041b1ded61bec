#pragma once
// A race against a recorded run (--race): the live run is played with the raced run's time of
// day, and the raced run is replayed beside it, one tick of its replay for each tick that the
// live game plays, game for game (the live game's n-th tick beside the raced game's n-th). What
// the host draws of it comes from that replay's screen and trace line only: the pixels that the
// raced snake lit (its ghost), and the splits, how many ticks later or sooner the live game
// reached each food and its end. Nothing here changes the live run: the race only looks at it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_cycle.h"
#include "records/demo.h"
#include "records/replay.h"
#include "services/display.h"

namespace tangleburr::app {

// The raced snake's pixels at the tick beside the live one.
struct Ghost {
  // kScreenBytes entries, 1 where the raced snake lit a pixel of the playfield, else 0.
  std::vector<std::uint8_t> lit = std::vector<std::uint8_t>(services::kScreenBytes, 0);
  // The same pixels as offsets into the screen (320 y + x), in no order.
  std::vector<std::uint32_t> points;
  bool shown = false;         // the raced game is at a tick beside the live one
  std::uint64_t version = 0;  // changes whenever `lit` or `shown` does
};

// One split of a game: the live game's ticks to a food (or to its end) less the raced game's.
struct RaceSplit {
  int food = 0;            // the food's number in the game from 1; 0 for the game's end
  int game = 0;            // the game's number in the run from 1
  std::int64_t ticks = 0;  // positive: the live game got there later (behind)
  int liveScore = 0;       // at the end: each game's score
  int racedScore = 0;
  bool operator==(const RaceSplit&) const = default;
};

// The splits of one game, from the ticks at which each side ate its foods and ended; shared by
// every host, so that the window and the page say the same.
class SplitBook {
 public:
  // A new game begins on both sides.
  void newGame(int game);
  // At the live (or raced) game's tick `tick` (from 1 in the game), its score became `score`.
  void liveScored(std::uint32_t tick, int score);
  void racedScored(std::uint32_t tick, int score);
  // The game ended at its tick `tick` on that side, with that score.
  void liveEnded(std::uint32_t tick, int score);
  void racedEnded(std::uint32_t tick, int score);
  // The end's split, once the live game has ended: against the raced game's whole length and
  // score, which the raced run's timeline knows even when its game goes on for longer.
  void bothEnded(std::uint32_t liveTick, int liveScore, std::uint32_t racedTick, int racedScore);

  // Every split of the run so far, oldest first.
  const std::vector<RaceSplit>& splits() const { return splits_; }
  // What the picture says now: the newest split ("food 3: +12 ticks (behind)"), or where the
  // live game leads a food that the raced one has not reached ("food 3: ahead"); empty before.
  std::string text() const { return text_; }

 private:
  void settle(int food);

  int game_ = 0;
  std::vector<std::uint32_t> liveFood_;  // [k] the tick of food k + 1
  std::vector<std::uint32_t> racedFood_;
  std::optional<std::uint32_t> liveEnd_;
  std::optional<std::uint32_t> racedEnd_;
  int liveScore_ = 0;
  int racedScore_ = 0;
  std::vector<RaceSplit> splits_;
  std::string text_;
};

// "+12 ticks (behind)", "-3 ticks (ahead)", "0 ticks (level)".
std::string splitTicksText(std::int64_t ticks);
std::string splitText(const RaceSplit& split);

class Race final : public game::GameObserver {
 public:
  // Replays `raced` once through (the replay's first pass), so that each of its games can be
  // reached; `progress` hears how that pass and the longer seeks go, and may stop them.
  explicit Race(records::Demo raced, records::PassProgress* progress = nullptr);
  ~Race() override;
  Race(const Race&) = delete;
  Race& operator=(const Race&) = delete;

  // The time of day that the live run is played with: the raced run's.
  float timeOfDay() const { return raced_.timeOfDay; }
  void setNext(game::GameObserver* next) { next_ = next; }

  void gameStarted(const game::GameState& state) override;
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override;

  const Ghost& ghost() const { return ghost_; }
  const SplitBook& splits() const { return book_; }
  // The raced run's tick beside the live one, when there is one.
  std::optional<std::uint32_t> racedTick() const;
  const records::Replay& replay() const { return *replay_; }

 private:
  // The ghost of the tick that the replay stands at: from the whole screen, or from the last
  // tick's by what the game drew since.
  void showGhost(bool wholeScreen);
  void hideGhost();
  void scanWholeGhost();
  void followGhost(const records::TickRecord& record);
  static bool inPlayfieldRows(int x, int y);
  static bool inFood(const records::TickRecord& record, int x, int y);

  records::Demo raced_;
  std::unique_ptr<records::Replay> replay_;
  game::GameObserver* next_ = nullptr;
  int game_ = 0;                // the live game's number from 1
  std::uint32_t gameTick_ = 0;  // the live game's ticks so far
  bool racedEnded_ = false;
  int liveScore_ = 0;
  int racedScore_ = 0;
  Ghost ghost_;
  // The raced screen's pixels in the snake's colours on the playfield's rows (the food's
  // picture's among them), as a list and as flags, followed from tick to tick.
  std::vector<std::uint32_t> coloured_;
  std::vector<std::uint8_t> lit_ = std::vector<std::uint8_t>(services::kScreenBytes, 0);
  int foodX_ = 0;
  int foodY_ = 0;
  SplitBook book_;
};

}  // namespace tangleburr::app
