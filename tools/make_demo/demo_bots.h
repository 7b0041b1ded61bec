#pragma once
// Bots that play the real game through a host, so that what they play can be recorded as a demo
// by the demo recorder. A bot looks at the game only as an observer does (after placement and
// after each tick) and answers with at most one key byte at the next tick's latch read.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game/game.h"
#include "services/host.h"

namespace tangleburr::demo_maker {

struct Cell {
  int x;
  int y;
  bool operator==(const Cell&) const = default;
};

// What a bot decides between ticks.
class Bot {
 public:
  virtual ~Bot() = default;
  virtual void gameStarted(const game::GameState& state) = 0;
  // After a tick: the direction (kUp..kLeft) wanted for the next one.
  virtual float nextDirection(const game::GameState& state) = 0;
  // The random generator's state, which the bot may look at (never change) between ticks.
  virtual void seeGenerator(const std::uint32_t* /*state*/) {}
};

// Heads for the food on a short path that its body leaves open in time (body point j of a snake
// with tail index T is gone after T - j ticks), and takes such a path only when, once the food
// is eaten, the head can still reach the trail of its own body: a snake that can follow its own
// trail lives on as long as it does not grow on the way. Otherwise it follows its trail for a
// while and tries again.
//
// Given the generator's state after each tick, it also foresees where the next food will be put
// (the snake's drawing takes one number per point and tick, so the place depends on the tick at
// which the food is eaten) and picks, among the ticks at which it can reach the food, the one
// whose next food lies nearest.
class ChaseBot final : public Bot {
 public:
  ChaseBot();
  void seeGenerator(const std::uint32_t* state) override { randomState_ = state; }
  void gameStarted(const game::GameState& state) override;
  float nextDirection(const game::GameState& state) override;

 private:
  struct Snake {
    std::vector<Cell> body;  // index 0 the head; (0, 0) for entries still to be filled
    int tail = 0;
    int real = 0;  // points in use, from the head on
  };
  struct Entry {
    int time;
    std::size_t cell;
  };
  static Snake snakeOf(const game::GameState& state);
  // `snake` after following `path` (first step first), growing by 20 at its end when `eats`.
  static Snake afterPath(const Snake& snake, const std::vector<Cell>& path, bool eats);

  // Breadth-first search from the head in which a cell is entered only after the body has left
  // it; `visit(index, time)` returns true to stop, false to expand the cell, and nothing to
  // take it without expanding it.
  template <typename Visit>
  void explore(const Snake& snake, bool avoidFood, Visit visit);
  std::vector<Cell> pathTo(std::size_t index, Cell head) const;
  // A path onto the body's trail and 24 steps along it (fewer near the head), or nothing; with
  // `avoidFood`, the food is kept out of all of it.
  std::vector<Cell> trailPath(const Snake& snake, bool avoidFood);
  bool canReachTrail(const Snake& snake, bool avoidFood) {
    return !trailPath(snake, avoidFood).empty();
  }
  int room(const Snake& snake, int limit);
  // Where the food eaten at tick `ticks` from now goes.
  Cell foreseeFood(const Snake& snake, int ticks);
  void plan(const game::GameState& state);

  bool inFood(Cell c) const;
  int vacatedAt(std::size_t index) const {
    return bodyMark_[index] == bodyStamp_ ? vacated_[index] : 0;
  }
  bool onTrail(std::size_t index) const {
    return bodyMark_[index] == bodyStamp_ && trail_[index] != 0;
  }
  static std::size_t at(Cell c) { return static_cast<std::size_t>(c.y * 320 + c.x); }

  const std::uint32_t* randomState_ = nullptr;
  game::GameState obstacles_;            // the game's obstacles, for foreseeing the food
  std::vector<std::uint8_t> blocked_;    // walls and obstacles
  std::vector<int> vacated_;             // ticks until the body has left the cell
  std::vector<int> trail_;               // the index of the body point in the cell, 0 for none
  std::vector<std::uint32_t> bodyMark_;  // the two tables above hold this search's body
  std::vector<std::uint32_t> seen_;
  std::vector<std::uint32_t> parent_;
  std::vector<int> arrival_;
  std::vector<std::uint32_t> queue_;
  std::uint32_t stamp_ = 0;
  std::uint32_t bodyStamp_ = 0;
  float foodX_ = 0;
  float foodY_ = 0;
  float score_ = 0;
  std::vector<Cell> path_;
  std::size_t step_ = 0;
  bool chasingFood_ = false;
};

// Sets off up, right or down, goes straight on and turns left or right at random moments, never
// back: short games that end at a wall, an obstacle or its own body. Deterministic for a seed.
class WanderBot final : public Bot {
 public:
  WanderBot(std::uint64_t seed, std::uint32_t turnOneIn)
      : random_(seed * 0x9E3779B97F4A7C15ULL + 1), turnOneIn_(turnOneIn) {}
  void gameStarted(const game::GameState& state) override;
  float nextDirection(const game::GameState& state) override;

 private:
  std::uint64_t next();
  bool started_ = false;
  std::uint64_t random_;
  std::uint32_t turnOneIn_;
};

// The host that a bot plays through, and the observer that shows the bot the game: the title
// wait gets a Space press, the game-over wait an Escape press, and each tick's latch read the
// arrow of the bot's direction when the latch does not hold it already. The run ends (as a demo
// ends) before tick `endTick`, or at a wait once `stop` is set.
class BotHost final : public services::Host, public game::GameObserver {
 public:
  BotHost(Bot& bot, float timeOfDay, std::uint32_t endTick)
      : bot_(bot), timeOfDay_(timeOfDay), endTick_(endTick) {}

  void openScreen(services::ScreenView /*view*/) override {}
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& /*deliver*/) override {
    ++ticksEnded_;
    polled_ = false;
  }
  float timeOfDay() override { return timeOfDay_; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

  void gameStarted(const game::GameState& state) override;
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override;

  // Called after every tick with the state it left and the number of ticks so far.
  std::function<void(const game::GameState&, std::uint32_t)> afterTick;
  std::uint32_t endTick() const { return endTick_; }
  void setEndTick(std::uint32_t tick) { endTick_ = tick; }
  bool stop = false;
  std::uint32_t games = 0;

 private:
  Bot& bot_;
  float timeOfDay_;
  std::uint32_t endTick_;
  std::uint32_t ticksEnded_ = 0;
  std::optional<std::uint8_t> pending_;
  std::uint8_t latch_ = 0;
  bool polled_ = false;
  bool gameOver_ = false;
};

}  // namespace tangleburr::demo_maker
