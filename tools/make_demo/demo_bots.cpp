#include "tools/make_demo/demo_bots.h"

#include <algorithm>
#include <array>
#include <optional>

#include "services/program_exit.h"
#include "services/services.h"

namespace tangleburr::demo_maker {
namespace {

constexpr int kWidth = services::kScreenWidth;
constexpr int kHeight = services::kScreenHeight;

struct Step {
  int dx;
  int dy;
  float direction;
  std::uint8_t arrow;
};
constexpr std::array<Step, 4> kSteps{{
    {0, -1, game::kUp, 72},
    {1, 0, game::kRight, 77},
    {0, 1, game::kDown, 80},
    {-1, 0, game::kLeft, 75},
}};

std::uint8_t arrowOf(float direction) {
  return kSteps[static_cast<std::size_t>(direction) - 1].arrow;
}

float directionTo(Cell from, Cell to) {
  for (const Step& step : kSteps) {
    if (from.x + step.dx == to.x && from.y + step.dy == to.y) {
      return step.direction;
    }
  }
  return 0;
}

bool isWall(int x, int y) { return x <= 30 || x >= 290 || y <= 30 || y >= 170; }

bool inBox(int x, int y, float left, float top) {
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  return left <= fx && fx <= left + 10 && top <= fy && fy <= top + 10;
}

Cell cellOf(float x, float y) { return {static_cast<int>(x), static_cast<int>(y)}; }

// A host for foreseeing the food: relocateFood only draws numbers.
class NoHost final : public services::Host {
 public:
  void openScreen(services::ScreenView /*view*/) override {}
  std::optional<std::uint8_t> pollKeyByte() override { return std::nullopt; }
  std::uint8_t waitKeyByte() override { return 0; }
  void pause(const KeyDelivery& /*deliver*/) override {}
  float timeOfDay() override { return 0; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }
};

// The generator's state n numbers on: x -> a x + c modulo 2^24, composed by squaring.
std::uint32_t randomAfter(std::uint32_t state, std::uint64_t n) {
  std::uint32_t multiplier = 16598013U;
  std::uint32_t increment = 12820163U;
  std::uint32_t totalMultiplier = 1;
  std::uint32_t totalIncrement = 0;
  for (; n != 0; n >>= 1) {
    if ((n & 1) != 0) {
      totalMultiplier = (totalMultiplier * multiplier) & 0xFFFFFFU;
      totalIncrement = (totalIncrement * multiplier + increment) & 0xFFFFFFU;
    }
    increment = ((multiplier + 1) * increment) & 0xFFFFFFU;
    multiplier = (multiplier * multiplier) & 0xFFFFFFU;
  }
  return (totalMultiplier * state + totalIncrement) & 0xFFFFFFU;
}

// Steps from `c` into the box whose corner is `corner`.
int stepsToBox(Cell c, Cell corner) {
  const int dx = c.x < corner.x ? corner.x - c.x : c.x > corner.x + 10 ? c.x - corner.x - 10 : 0;
  const int dy = c.y < corner.y ? corner.y - c.y : c.y > corner.y + 10 ? c.y - corner.y - 10 : 0;
  return dx + dy;
}

Cell cellAt(std::size_t index) {
  return {static_cast<int>(index % kWidth), static_cast<int>(index / kWidth)};
}

}  // namespace

ChaseBot::ChaseBot()
    : blocked_(kWidth * kHeight),
      vacated_(kWidth * kHeight),
      trail_(kWidth * kHeight),
      bodyMark_(kWidth * kHeight),
      seen_(kWidth * kHeight),
      parent_(kWidth * kHeight),
      arrival_(kWidth * kHeight) {}

void ChaseBot::gameStarted(const game::GameState& state) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool blocked = isWall(x, y);
      for (std::size_t i = 0; i < game::kObstacleCount && !blocked; ++i) {
        blocked = inBox(x, y, state.obstacleX[i], state.obstacleY[i]);
      }
      blocked_[at({x, y})] = blocked ? 1 : 0;
    }
  }
  obstacles_.obstacleX = state.obstacleX;
  obstacles_.obstacleY = state.obstacleY;
  path_.clear();
  step_ = 0;
}

bool ChaseBot::inFood(Cell c) const { return inBox(c.x, c.y, foodX_, foodY_); }

ChaseBot::Snake ChaseBot::snakeOf(const game::GameState& state) {
  Snake snake;
  snake.tail = static_cast<int>(state.tailIndex);
  for (int i = 0; i <= snake.tail; ++i) {
    const auto index = static_cast<std::size_t>(i);
    snake.body.push_back(cellOf(state.bodyX[index], state.bodyY[index]));
    if (snake.body.back() != Cell{0, 0}) {
      snake.real = i + 1;
    }
  }
  return snake;
}

ChaseBot::Snake ChaseBot::afterPath(const Snake& snake, const std::vector<Cell>& path, bool eats) {
  Snake after;
  after.tail = eats ? std::min(snake.tail + 20, 2000) : snake.tail;
  const int steps = static_cast<int>(path.size());
  after.real = std::min(snake.real + steps, snake.tail + 1);
  for (int i = 0; i <= after.tail; ++i) {
    if (i > snake.tail) {
      after.body.push_back({0, 0});  // entries above the old tail index are not shifted
    } else if (i < steps) {
      after.body.push_back(path[static_cast<std::size_t>(steps - 1 - i)]);
    } else {
      after.body.push_back(snake.body[static_cast<std::size_t>(i - steps)]);
    }
  }
  return after;
}

template <typename Visit>
void ChaseBot::explore(const Snake& snake, bool avoidFood, Visit visit) {
  const std::uint32_t bodyStamp = ++stamp_;
  // Each real body point j stays for tail - j more ticks: the shift moves it one place a tick,
  // and the one at the tail index goes.
  for (int j = snake.real - 1; j >= 0; --j) {
    const std::size_t index = at(snake.body[static_cast<std::size_t>(j)]);
    vacated_[index] = snake.tail - j;
    trail_[index] = j;
    bodyMark_[index] = bodyStamp;
  }
  bodyStamp_ = bodyStamp;
  const std::uint32_t seenStamp = ++stamp_;
  const std::size_t start = at(snake.body[0]);
  queue_.clear();
  queue_.push_back(static_cast<std::uint32_t>(start));
  seen_[start] = seenStamp;
  arrival_[start] = 0;
  for (std::size_t next = 0; next < queue_.size(); ++next) {
    const std::uint32_t cell = queue_[next];
    const Cell here = cellAt(cell);
    const int time = arrival_[cell] + 1;
    for (const Step& step : kSteps) {
      const Cell there{here.x + step.dx, here.y + step.dy};
      const std::size_t index = at(there);
      if (blocked_[index] != 0 || seen_[index] == seenStamp || time <= vacatedAt(index) ||
          (avoidFood && inFood(there))) {
        continue;
      }
      seen_[index] = seenStamp;
      arrival_[index] = time;
      parent_[index] = cell;
      const std::optional<bool> stop = visit(index, time);
      if (stop && *stop) {
        return;
      }
      if (stop) {
        queue_.push_back(static_cast<std::uint32_t>(index));
      }
    }
  }
}

std::vector<Cell> ChaseBot::pathTo(std::size_t index, Cell head) const {
  std::vector<Cell> path;
  for (std::size_t back = index; back != at(head); back = parent_[back]) {
    path.push_back(cellAt(back));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<Cell> ChaseBot::trailPath(const Snake& snake, bool avoidFood) {
  // Once on the trail at point j, the head follows it towards the head's end: each of those
  // points leaves one tick after the one before it, just before the head gets there.
  constexpr int kAlong = 24;
  std::optional<std::size_t> found;
  explore(snake, avoidFood, [&](std::size_t index, int /*time*/) -> std::optional<bool> {
    if (!onTrail(index)) {
      return false;
    }
    const int j = trail_[index];
    for (int k = j - 1; avoidFood && k >= 1; --k) {
      if (inFood(snake.body[static_cast<std::size_t>(k)])) {
        return false;  // growing on the way would keep the body longer than the head can wait
      }
    }
    found = index;
    return true;
  });
  if (!found) {
    return {};
  }
  std::vector<Cell> path = pathTo(*found, snake.body[0]);
  const int j = trail_[*found];
  for (int k = j - 1; k >= std::max(j - kAlong, 1); --k) {
    path.push_back(snake.body[static_cast<std::size_t>(k)]);
  }
  return path;
}

int ChaseBot::room(const Snake& snake, int limit) {
  int count = 0;
  explore(snake, false, [&](std::size_t /*index*/, int /*time*/) -> std::optional<bool> {
    return ++count >= limit;
  });
  return count;
}

Cell ChaseBot::foreseeFood(const Snake& snake, int ticks) {
  // Each tick draws every point in use, and one more is in use each tick until all are.
  std::uint64_t numbers = 0;
  for (int k = 1; k < ticks; ++k) {
    numbers += static_cast<std::uint64_t>(std::min(snake.real + k, snake.tail + 1));
  }
  static NoHost host;
  static services::DisplayState display;
  services::Services scratch(host, display);
  scratch.randomState = randomAfter(*randomState_, numbers);
  game::relocateFood(obstacles_, scratch);
  return cellOf(obstacles_.foodX, obstacles_.foodY);
}

void ChaseBot::plan(const game::GameState& state) {
  const Snake snake = snakeOf(state);
  path_.clear();
  step_ = 0;
  chasingFood_ = false;

  // Every way into the food, by the tick it gets there, within a while of the first.
  std::vector<Entry> entries;
  explore(snake, false, [&](std::size_t index, int time) -> std::optional<bool> {
    if (!entries.empty() && time > entries.front().time + 30) {
      return true;
    }
    if (inFood(cellAt(index))) {
      entries.push_back({time, index});
      return std::nullopt;  // into the food, not through it
    }
    return false;
  });
  struct Option {
    int cost;
    Entry entry;
    std::optional<Cell> nextFood;
  };
  std::vector<Option> options;
  std::vector<std::optional<Cell>> foreseen(32);
  for (const Entry& entry : entries) {
    Option option{entry.time, entry, std::nullopt};
    if (randomState_ != nullptr) {
      auto& next = foreseen[static_cast<std::size_t>(entry.time - entries.front().time)];
      if (!next) {
        next = foreseeFood(snake, entry.time);
      }
      option.nextFood = next;
      option.cost += stepsToBox(cellAt(entry.cell), *next);
    }
    options.push_back(option);
  }
  std::stable_sort(options.begin(), options.end(),
                   [](const Option& a, const Option& b) { return a.cost < b.cost; });
  // The entries' paths are gone with the next search: keep them first.
  std::vector<std::vector<Cell>> paths;
  for (std::size_t i = 0; i < options.size() && i < 12; ++i) {
    paths.push_back(pathTo(options[i].entry.cell, snake.body[0]));
  }
  const float foodX = foodX_;
  const float foodY = foodY_;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Safe when the trail is in reach after eating, kept clear of the next food where that is
    // foreseen.
    const std::optional<Cell>& next = options[i].nextFood;
    if (next) {
      foodX_ = static_cast<float>(next->x);
      foodY_ = static_cast<float>(next->y);
    }
    const bool safe = canReachTrail(afterPath(snake, paths[i], true), next.has_value());
    foodX_ = foodX;
    foodY_ = foodY;
    if (safe) {
      path_ = std::move(paths[i]);
      chasingFood_ = true;
      return;
    }
  }

  // Along the trail, keeping out of the food, as long as the trail is still in reach after.
  std::vector<Cell> along = trailPath(snake, true);
  if (!along.empty()) {
    if (!canReachTrail(afterPath(snake, along, false), true)) {
      along.erase(along.begin() + 1, along.end());
    }
    path_ = std::move(along);
    return;
  }
  // Only through the food: take it if the trail is in reach after eating.
  along = trailPath(snake, false);
  for (std::size_t i = 0; i < along.size(); ++i) {
    if (inFood(along[i])) {
      along.erase(along.begin() + static_cast<long>(i) + 1, along.end());
      if (canReachTrail(afterPath(snake, along, true), false)) {
        path_ = std::move(along);
        return;
      }
      break;
    }
  }
  // Nothing safe: the way with the most room.
  int best = -1;
  for (const Step& step : kSteps) {
    const Cell there{snake.body[0].x + step.dx, snake.body[0].y + step.dy};
    if (there == snake.body[1] || blocked_[at(there)] != 0) {
      continue;
    }
    const std::vector<Cell> step1(1, there);
    const Snake moved = afterPath(snake, step1, inFood(there));
    bool free = true;
    for (int j = 1; j < moved.real; ++j) {
      free = free && moved.body[static_cast<std::size_t>(j)] != there;
    }
    const int space = free ? room(moved, 4000) : -1;
    if (space > best) {
      best = space;
      path_ = {there};
    }
  }
}

float ChaseBot::nextDirection(const game::GameState& state) {
  const Cell head = cellOf(state.bodyX[0], state.bodyY[0]);
  const bool foodMoved = state.foodX != foodX_ || state.foodY != foodY_ || state.score != score_;
  foodX_ = state.foodX;
  foodY_ = state.foodY;
  score_ = state.score;
  const bool offPlan = step_ > 0 && path_[step_ - 1] != head;
  // On the trail, look for the food again every few ticks.
  const bool retry = !chasingFood_ && step_ >= 8;
  if (foodMoved || offPlan || retry || step_ >= path_.size()) {
    plan(state);
  }
  if (step_ < path_.size()) {
    return directionTo(head, path_[step_++]);
  }
  return state.direction;
}

std::uint64_t WanderBot::next() {
  random_ ^= random_ >> 12;
  random_ ^= random_ << 25;
  random_ ^= random_ >> 27;
  return random_ * 0x2545F4914F6CDD1DULL;
}

void WanderBot::gameStarted(const game::GameState& /*state*/) { started_ = false; }

float WanderBot::nextDirection(const game::GameState& state) {
  const float direction = state.direction;
  if (!started_) {
    // The first tick: up, on to the right, or down.
    started_ = true;
    return static_cast<float>(1 + next() % 3);
  }
  if (next() % turnOneIn_ != 0) {
    return direction;
  }
  // A quarter turn to the right or the left.
  return (next() & 1) != 0 ? (direction == 4 ? 1.0F : direction + 1)
                           : (direction == 1 ? 4.0F : direction - 1);
}

void BotHost::gameStarted(const game::GameState& state) {
  ++games;
  gameOver_ = false;
  bot_.gameStarted(state);
  pending_ = arrowOf(bot_.nextDirection(state));
}

void BotHost::tickCompleted(const game::GameState& state,
                            const services::DisplayState& /*display*/) {
  pending_.reset();
  gameOver_ = state.alive == 0;
  if (!gameOver_) {
    pending_ = arrowOf(bot_.nextDirection(state));
  }
  if (afterTick) {
    afterTick(state, ticksEnded_ + 1);
  }
}

std::optional<std::uint8_t> BotHost::pollKeyByte() {
  if (ticksEnded_ + 1 >= endTick_) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  if (polled_) {
    return std::nullopt;
  }
  polled_ = true;
  if (!pending_ || *pending_ == latch_) {
    return std::nullopt;  // the latch already steers that way
  }
  latch_ = *pending_;
  return latch_;
}

std::uint8_t BotHost::waitKeyByte() {
  if (stop) {
    throw services::ProgramExit{0, services::ExitCause::demoEnded};
  }
  // Space for the title, Escape for the game over.
  latch_ = gameOver_ ? std::uint8_t{1} : std::uint8_t{57};
  return latch_;
}

}  // namespace tangleburr::demo_maker
