// tangleburr_soak: plays many long games in-process with bots at the keyboard and checks the
// game's invariants after every tick.
//
// The driver owns the game state and plays each game itself with the game's own steps (reset,
// placement, title screen, ticks, game over) instead of runProgram, so that it can look at the
// state between ticks. Runs of games are seeded from random times of day.
//
// Bots:
//   random  arrows, reversals and other bytes at random moments (never Escape);
//   seek    heads for the food, never reverses, keeps off walls, obstacles and its own body, and
//           prefers the way that leaves it the most room;
//   feeder  the seek bot in a game where the driver moves the food into the head's path every
//           few ticks (by writing foodX/foodY between ticks) until the score passes 120, so the
//           run reaches the body's capacity and goes past the 100th food quickly; after that the
//           food is the game's own again. Only the food's place is edited, never the snake.

#include <zlib.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "hosts/headless/null_host.h"
#include "services/services.h"

namespace {

using tangleburr::game::GameState;
namespace game = tangleburr::game;
namespace services = tangleburr::services;

constexpr int kWidth = services::kScreenWidth;
constexpr int kHeight = services::kScreenHeight;

// xorshift64*: the soak's own randomness, apart from the game's.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }

 private:
  std::uint64_t state_;
};

// The host under the driver: each tick's latch read gets the byte the bot chose, if any.
class SoakHost final : public tangleburr::hosts::NullHost {
 public:
  std::optional<std::uint8_t> pollKeyByte() override {
    const auto byte = pending;
    pending.reset();
    return byte;
  }
  std::uint8_t waitKeyByte() override { return 57; }
  float timeOfDay() override { return seconds; }

  std::optional<std::uint8_t> pending;
  float seconds = 0;
};

struct Step {
  int dx;
  int dy;
  std::uint8_t arrow;
  float direction;
};
constexpr std::array<Step, 4> kSteps{{
    {0, -1, 72, game::kUp},
    {1, 0, 77, game::kRight},
    {0, 1, 80, game::kDown},
    {-1, 0, 75, game::kLeft},
}};

const Step& stepOf(float direction) { return kSteps[static_cast<std::size_t>(direction) - 1]; }
bool reverses(float from, float to) {
  return (from == game::kUp && to == game::kDown) || (from == game::kDown && to == game::kUp) ||
         (from == game::kLeft && to == game::kRight) || (from == game::kRight && to == game::kLeft);
}

bool inBox(int x, int y, float left, float top) {
  const auto fx = static_cast<float>(x);
  const auto fy = static_cast<float>(y);
  return left <= fx && fx <= left + 10 && top <= fy && fy <= top + 10;
}

// Steers toward the food over a picture of the blocked cells, rebuilt each tick.
class SeekBot {
 public:
  SeekBot() : walls_(kWidth * kHeight), blocked_(kWidth * kHeight), seen_(kWidth * kHeight) {}

  // The walls and the obstacles of a new game.
  void startGame(const GameState& state) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        bool wall = x <= 30 || x >= 290 || y <= 30 || y >= 170;
        for (std::size_t i = 0; i < game::kObstacleCount && !wall; ++i) {
          wall = inBox(x, y, state.obstacleX[i], state.obstacleY[i]);
        }
        walls_[static_cast<std::size_t>(y * kWidth + x)] = wall;
      }
    }
  }

  // The direction to take this tick.
  float choose(const GameState& state) {
    ++stamp_;
    const auto tail = static_cast<std::size_t>(state.tailIndex);
    // The tail's last point moves away this tick unless food is eaten; treat it as blocked.
    for (std::size_t i = 0; i <= tail; ++i) {
      block(static_cast<int>(state.bodyX[i]), static_cast<int>(state.bodyY[i]));
    }
    const int hx = static_cast<int>(state.bodyX[0]);
    const int hy = static_cast<int>(state.bodyY[0]);
    const float targetX = state.foodX + 5;
    const float targetY = state.foodY + 5;
    // Enough room for the whole body, up to a bound that keeps the look-ahead cheap.
    const int room = std::min(static_cast<int>(tail) + 40, 600);

    // Candidates in order of distance to the food; take the first with room enough,
    // otherwise the one with the most room.
    std::array<std::pair<float, const Step*>, 4> order{};
    std::size_t count = 0;
    for (const Step& step : kSteps) {
      if (reverses(state.direction, step.direction)) {
        continue;
      }
      const float distance = std::abs(static_cast<float>(hx + step.dx) - targetX) +
                             std::abs(static_cast<float>(hy + step.dy) - targetY);
      order[count++] = {distance, &step};
    }
    for (std::size_t i = 1; i < count; ++i) {
      for (std::size_t j = i; j > 0 && order[j].first < order[j - 1].first; --j) {
        std::swap(order[j], order[j - 1]);
      }
    }
    float best = state.direction;
    int bestRoom = -1;
    for (std::size_t i = 0; i < count; ++i) {
      const Step& step = *order[i].second;
      const int x = hx + step.dx;
      const int y = hy + step.dy;
      if (!isFree(x, y)) {
        continue;
      }
      const int reachable = roomFrom(x, y, room);
      if (reachable >= room) {
        return step.direction;
      }
      if (reachable > bestRoom) {
        bestRoom = reachable;
        best = step.direction;
      }
    }
    return best;
  }

 private:
  void block(int x, int y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
      blocked_[static_cast<std::size_t>(y * kWidth + x)] = stamp_;
    }
  }

  // (x, y) is never off the screen: the walls stop every path first.
  bool isFree(int x, int y) const {
    const auto cell = static_cast<std::size_t>(y * kWidth + x);
    return !walls_[cell] && blocked_[cell] != stamp_;
  }

  // Free cells reachable from (x, y), counted up to `limit`.
  int roomFrom(int x, int y, int limit) {
    ++fillStamp_;
    queue_.clear();
    queue_.push_back(y * kWidth + x);
    seen_[static_cast<std::size_t>(y * kWidth + x)] = fillStamp_;
    std::size_t head = 0;
    while (head < queue_.size() && static_cast<int>(queue_.size()) < limit) {
      const int cell = queue_[head++];
      const int cx = cell % kWidth;
      const int cy = cell / kWidth;
      for (const Step& step : kSteps) {
        const int nx = cx + step.dx;
        const int ny = cy + step.dy;
        const auto index = static_cast<std::size_t>(ny * kWidth + nx);
        if (seen_[index] != fillStamp_ && isFree(nx, ny)) {
          seen_[index] = fillStamp_;
          queue_.push_back(ny * kWidth + nx);
        }
      }
    }
    return static_cast<int>(queue_.size());
  }

  std::vector<bool> walls_;
  std::vector<std::uint32_t> blocked_;
  std::vector<std::uint32_t> seen_;
  std::vector<int> queue_;
  std::uint32_t stamp_ = 0;
  std::uint32_t fillStamp_ = 0;
};

enum class Bot { random, seek, feeder };
const char* botName(Bot bot) {
  return bot == Bot::random ? "random" : bot == Bot::seek ? "seek" : "feeder";
}

struct BotTotals {
  std::uint64_t ticks = 0;
  std::uint64_t games = 0;
  float maxFoods = 0;
};

struct Totals {
  std::array<BotTotals, 3> bots{};
  std::uint64_t ticks = 0;
  std::uint64_t games = 0;
  std::uint64_t violations = 0;
  std::uint64_t gamesPastFood100 = 0;
  std::uint64_t ticksPastFood100 = 0;
  float maxFoods = 0;
  std::uint32_t digest = 0;
};

class Checker {
 public:
  Checker(Totals& totals, bool verbose) : totals_(totals), verbose_(verbose) {}

  void fail(const char* bot, const std::string& what) {
    ++totals_.violations;
    if (verbose_ || totals_.violations <= 20) {
      std::fprintf(stderr, "soak: violation in game %llu (%s bot), tick %llu: %s\n",
                   static_cast<unsigned long long>(totals_.games), bot,
                   static_cast<unsigned long long>(totals_.ticks), what.c_str());
    }
  }

  static bool corner(float x, float y) {
    return x >= 31 && x <= 280 && y >= 31 && y <= 160 &&
           x == static_cast<float>(static_cast<int>(x)) &&
           y == static_cast<float>(static_cast<int>(y));
  }

  void placement(const GameState& state, const char* bot) {
    if (!corner(state.foodX, state.foodY)) {
      fail(bot, "food corner out of range");
    }
    for (std::size_t i = 0; i < game::kObstacleCount; ++i) {
      if (!corner(state.obstacleX[i], state.obstacleY[i])) {
        fail(bot, "obstacle corner out of range");
      }
    }
  }

  struct Before {
    float score;
    float alive;
  };

  // Everything that must hold after a tick; `previous` is from before it.
  void tick(const GameState& state, const Before& previous, const char* bot) {
    const float tail = state.tailIndex;
    if (!(tail >= 19 && tail <= 2000) || tail != static_cast<float>(static_cast<int>(tail))) {
      fail(bot, "tail index " + std::to_string(tail) + " outside 19..2000");
      return;
    }
    const float expected = std::min(19 + 20 * state.score, game::kLargestTailIndex);
    if (tail != expected) {
      fail(bot,
           "tail index " + std::to_string(tail) + " with score " + std::to_string(state.score));
    }
    if (state.score != previous.score && state.score != previous.score + 1) {
      fail(bot, "score jumped");
    }
    const auto last = static_cast<std::size_t>(tail);
    for (std::size_t i = last + 1; i < game::kBodyCapacity; ++i) {
      if (state.bodyX[i] != 0 || state.bodyY[i] != 0) {
        fail(bot, "body entry " + std::to_string(i) + " above the tail index is not (0,0)");
        break;
      }
    }
    // Real points, then the (0,0) entries still to be filled as the snake grows.
    std::size_t real = 0;
    while (real <= last && !(state.bodyX[real] == 0 && state.bodyY[real] == 0)) {
      ++real;
    }
    for (std::size_t i = real; i <= last; ++i) {
      if (state.bodyX[i] != 0 || state.bodyY[i] != 0) {
        fail(bot, "a real body point after the pending (0,0) entries");
        break;
      }
    }
    for (std::size_t i = 1; i < real; ++i) {
      const float step = std::abs(state.bodyX[i] - state.bodyX[i - 1]) +
                         std::abs(state.bodyY[i] - state.bodyY[i - 1]);
      if (step != 1) {
        fail(bot, "body points " + std::to_string(i - 1) + " and " + std::to_string(i) +
                      " are not neighbours");
        break;
      }
    }
    if (real == 0) {
      fail(bot, "no head");
    }
    if (!(state.direction >= 1 && state.direction <= 4) ||
        state.direction != static_cast<float>(static_cast<int>(state.direction))) {
      fail(bot, "direction " + std::to_string(state.direction));
    }
    if (state.alive != 0 && state.alive != 1) {
      fail(bot, "alive is " + std::to_string(state.alive));
    }
    if (previous.alive != 1) {
      fail(bot, "a tick after the game ended");
    }
    placement(state, bot);
    if (state.alive == 1) {
      const float x = state.bodyX[0];
      const float y = state.bodyY[0];
      if (!(x >= 31 && x <= 289 && y >= 31 && y <= 169)) {
        fail(bot, "living head outside the walls");
      }
    }
  }

 private:
  Totals& totals_;
  bool verbose_;
};

struct Options {
  std::uint64_t ticks = 1000000;
  std::uint64_t ticksPastFood100 = 0;  // and go on until this many ticks past the 100th food
  std::uint64_t seed = 1;
  bool random = true;
  bool seek = true;
  bool digest = false;
  bool verbose = false;
};

// A line on standard error every ten seconds or so, for a long soak.
void reportProgress(const Totals& totals) {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point next = Clock::now() + std::chrono::seconds(10);
  if (Clock::now() < next) {
    return;
  }
  next = Clock::now() + std::chrono::seconds(10);
  std::fprintf(stderr,
               "soak: %llu ticks so far, %llu games, %llu ticks past the 100th food, %llu "
               "violations\n",
               static_cast<unsigned long long>(totals.ticks),
               static_cast<unsigned long long>(totals.games),
               static_cast<unsigned long long>(totals.ticksPastFood100),
               static_cast<unsigned long long>(totals.violations));
}

// One run: a seed from a random time of day, then games until the run's share of ticks is used.
void playRun(Bot bot, std::uint64_t tickBudget, Random& random, const Options& options,
             Totals& totals) {
  SoakHost host;
  host.seconds = static_cast<float>(random.below(8640000)) / 100.0F;
  services::DisplayState display;
  services::Services services(host, display);
  GameState state;
  SeekBot seeker;
  Checker checker(totals, options.verbose);
  const char* name = botName(bot);
  BotTotals& mine = totals.bots[static_cast<std::size_t>(bot)];
  services::seedRandom(services, static_cast<double>(services::timeOfDay(services)));
  game::loadSprites(state);
  std::uint64_t used = 0;
  while (used < tickBudget) {
    ++totals.games;
    ++mine.games;
    game::resetGame(state);
    game::placeFoodAndObstacles(state, services);
    checker.placement(state, name);
    if (bot != Bot::random) {
      seeker.startGame(state);
    }
    game::showTitleScreen(services);
    services::clearScreen(services);
    game::drawObstacles(state, services);
    std::uint64_t gameTicks = 0;
    while (state.alive != 0 && used < tickBudget) {
      if (bot == Bot::random) {
        const std::uint32_t roll = random.below(64);
        if (roll < 8) {
          host.pending = kSteps[random.below(4)].arrow;
        } else if (roll < 10) {
          // Anything but Escape: releases, the prefix, other keys.
          auto byte = static_cast<std::uint8_t>(random.below(256));
          host.pending = byte == 1 ? std::uint8_t{129} : byte;
        }
      } else {
        const float direction = seeker.choose(state);
        host.pending = stepOf(direction).arrow;
        if (bot == Bot::feeder && state.score < 120 && gameTicks % 4 == 0) {
          // Food where the head goes next, if it keeps clear of every obstacle.
          const int nx = static_cast<int>(state.bodyX[0]) + stepOf(direction).dx;
          const int ny = static_cast<int>(state.bodyY[0]) + stepOf(direction).dy;
          const auto fx = static_cast<float>(std::clamp(nx - 5, 31, 280));
          const auto fy = static_cast<float>(std::clamp(ny - 5, 31, 160));
          bool clear = true;
          for (std::size_t i = 0; i < game::kObstacleCount; ++i) {
            clear = clear && game::isClearOf(fx, fy, state.obstacleX[i], state.obstacleY[i]);
          }
          if (clear) {
            game::eraseSpriteArea(services, state.foodX, state.foodY);
            state.foodX = fx;
            state.foodY = fy;
          }
        }
      }
      const Checker::Before previous{state.score, state.alive};
      try {
        game::runTick(state, services);
      } catch (const services::ProgramExit&) {
        checker.fail(name, "the program ended during a tick");
        return;
      }
      ++used;
      ++gameTicks;
      ++totals.ticks;
      ++mine.ticks;
      checker.tick(state, previous, name);
      if (state.score > 100) {
        ++totals.ticksPastFood100;
      }
      if ((totals.ticks & 0xFFFFU) == 0) {
        reportProgress(totals);
      }
      if (options.digest) {
        totals.digest = static_cast<std::uint32_t>(
            crc32(totals.digest, display.screenPixels.data(), services::kScreenBytes));
        const float record[] = {state.bodyX[0],  state.bodyY[0], state.tailIndex, state.score,
                                state.direction, state.alive,    state.foodX,     state.foodY};
        totals.digest = static_cast<std::uint32_t>(
            crc32(totals.digest, reinterpret_cast<const Bytef*>(record), sizeof record));
      }
    }
    totals.maxFoods = std::max(totals.maxFoods, state.score);
    mine.maxFoods = std::max(mine.maxFoods, state.score);
    if (state.score > 100) {
      ++totals.gamesPastFood100;
    }
    if (state.alive == 0) {
      game::showGameOver(services);
      services::clearScreen(services);
    }
  }
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

int usage() {
  std::fputs(
      "usage: tangleburr_soak [--ticks N] [--past-food-100 N] [--seed S] "
      "[--bot random|seek|both] [--digest] [--verbose]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--ticks" && hasValue) {
      const auto value = number(argv[++i]);
      if (!value || *value == 0) {
        return usage();
      }
      options.ticks = *value;
    } else if (argument == "--past-food-100" && hasValue) {
      const auto value = number(argv[++i]);
      if (!value) {
        return usage();
      }
      options.ticksPastFood100 = *value;
    } else if (argument == "--seed" && hasValue) {
      const auto value = number(argv[++i]);
      if (!value) {
        return usage();
      }
      options.seed = *value;
    } else if (argument == "--bot" && hasValue) {
      const std::string_view bot = argv[++i];
      if (bot != "random" && bot != "seek" && bot != "both") {
        return usage();
      }
      options.random = bot != "seek";
      options.seek = bot != "random";
    } else if (argument == "--digest") {
      options.digest = true;
    } else if (argument == "--verbose") {
      options.verbose = true;
    } else {
      return usage();
    }
  }

  // Runs take turns among the bots. Most ticks go to the random bot: its games are short and
  // cheap, so they make many games; the seeking runs make the long snakes, which cost several
  // times as much per tick (the frame draws every point, the checks look at every entry).
  std::vector<std::pair<Bot, std::uint64_t>> rotation;
  if (options.random) {
    rotation.emplace_back(Bot::random, 35000);
  }
  if (options.seek) {
    rotation.emplace_back(Bot::seek, 7500);
    rotation.emplace_back(Bot::feeder, 7500);
  }
  if (options.ticksPastFood100 != 0 && !options.seek) {
    return usage();  // the random bot never gets that far
  }
  std::fprintf(
      stderr,
      "soak: playing %llu ticks%s with the %s, checking the game's invariants after "
      "every tick\n",
      static_cast<unsigned long long>(options.ticks),
      options.ticksPastFood100 != 0 ? " or more, until enough are past the 100th food," : "",
      options.random && options.seek ? "random, seeking and feeding bots"
      : options.random               ? "random bot"
                                     : "seeking and feeding bots");
  Random random(options.seed);
  Totals totals;
  for (std::size_t turn = 0;
       totals.ticks < options.ticks || totals.ticksPastFood100 < options.ticksPastFood100; ++turn) {
    const auto& [bot, share] = rotation[turn % rotation.size()];
    const std::uint64_t left = totals.ticks < options.ticks ? options.ticks - totals.ticks : share;
    playRun(bot, std::min(share, left), random, options, totals);
  }
  std::printf("soak: %llu ticks, %llu games, %.0f foods max, %llu violations\n",
              static_cast<unsigned long long>(totals.ticks),
              static_cast<unsigned long long>(totals.games), static_cast<double>(totals.maxFoods),
              static_cast<unsigned long long>(totals.violations));
  for (const Bot bot : {Bot::random, Bot::seek, Bot::feeder}) {
    const BotTotals& each = totals.bots[static_cast<std::size_t>(bot)];
    if (each.ticks != 0) {
      std::printf("soak: %s bot: %llu ticks, %llu games, %.0f foods max\n", botName(bot),
                  static_cast<unsigned long long>(each.ticks),
                  static_cast<unsigned long long>(each.games), static_cast<double>(each.maxFoods));
    }
  }
  std::printf("soak: %llu games past the 100th food, %llu ticks past it\n",
              static_cast<unsigned long long>(totals.gamesPastFood100),
              static_cast<unsigned long long>(totals.ticksPastFood100));
  if (options.digest) {
    std::printf("soak: digest %08x\n", totals.digest);
  }
  return totals.violations == 0 ? 0 : 1;
}
