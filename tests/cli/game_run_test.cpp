// Runs of the game library with its real cycle, watched tick by tick: growth after eating, a
// long game past the end of the body tables, and a recorded run that replays identically.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "app/whole_run.h"
#include "cli_support.h"
#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/null_host.h"
#include "platform/demo_file.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/demo_recorder.h"
#include "records/trace.h"

namespace tangleburr::cli_test {
namespace {

using game::GameState;
using services::DisplayState;

struct Point {
  float x, y;
  bool operator==(const Point&) const = default;
};

// The last real point of the snake: the highest index up to tailIndex that is not (0, 0).
Point lastRealPoint(const GameState& state) {
  for (auto i = static_cast<std::size_t>(state.tailIndex); i > 0; --i) {
    if (state.bodyX[i] != 0 || state.bodyY[i] != 0) {
      return {state.bodyX[i], state.bodyY[i]};
    }
  }
  return {state.bodyX[0], state.bodyY[0]};
}

struct TickSeen {
  float score;
  float tailIndex;
  Point tail;
  int tailColour;  // the screen's colour at the tail point after the frame
};

class TailWatcher final : public game::GameObserver {
 public:
  void gameStarted(const GameState& /*state*/) override {}
  void tickCompleted(const GameState& state, const DisplayState& display) override {
    const Point tail = lastRealPoint(state);
    const auto offset = static_cast<std::size_t>(tail.y) * 320 + static_cast<std::size_t>(tail.x);
    ticks.push_back({state.score, state.tailIndex, tail, display.screenPixels[offset]});
  }
  std::vector<TickSeen> ticks;  // ticks[0] is tick 1
};

// Plays a whole run on `host` as the program does.
app::RunEnd playRun(services::Host& host, game::GameObserver& observer) {
  auto display = std::make_unique<DisplayState>();
  return app::playWholeRun(host, *display, &observer);
}

TEST(GameRun, TheTailStaysPutForTwentyTicksAfterEating) {
  const records::Demo demo = hosts::readDemoFile(demoPath("tail_after_eating.demo"));
  hosts::HeadlessHost host(demo);
  TailWatcher watcher;
  ASSERT_EQ(playRun(host, watcher).status, 0);
  const auto& ticks = watcher.ticks;
  const auto eaten =
      std::find_if(ticks.begin(), ticks.end(), [](const TickSeen& t) { return t.score == 1; });
  ASSERT_NE(eaten, ticks.end());
  const auto eatenAt = static_cast<std::size_t>(eaten - ticks.begin());
  ASSERT_EQ(eatenAt + 1, 12U) << "the demo's food is eaten at tick 12";
  ASSERT_GE(ticks.size(), eatenAt + 23);
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    SCOPED_TRACE("tick " + std::to_string(i + 1));
    const bool held = i > eatenAt && i <= eatenAt + 20;
    if (held) {
      EXPECT_EQ(ticks[i].tail, ticks[i - 1].tail) << "held";
    } else {
      EXPECT_EQ(ticks[i].tail.x, ticks[i - 1].tail.x + 1) << "moves on";
    }
    EXPECT_GE(ticks[i].tailColour, 1) << "the tail point is drawn";
    EXPECT_LE(ticks[i].tailColour, 5);
    EXPECT_EQ(ticks[i].tailIndex, i >= eatenAt ? 39 : 19);
  }
}

// Steers around a fixed circuit that passes through every food's box: rows 31, 41, ... 161,
// run alternately right (to x 289) and left (to x 32), joined at their ends and closed by the
// column x 31 from row 161 back up to row 31. The circuit is almost 3900 points long, longer
// than the longest snake, so the head never meets the body.
class CircuitBot final : public hosts::NullHost {
 public:
  explicit CircuitBot(const GameState& state) : state_(state) {}

  std::optional<std::uint8_t> pollKeyByte() override {
    if (sentThisTick_) {
      return std::nullopt;
    }
    sentThisTick_ = true;
    return keyFor(state_.bodyX[0], state_.bodyY[0]);
  }
  std::uint8_t waitKeyByte() override { throw std::logic_error("the bot plays one game"); }
  void pause(const KeyDelivery& /*deliver*/) override { sentThisTick_ = false; }

 private:
  static constexpr std::uint8_t kUp = 72, kRight = 77, kDown = 80, kLeft = 75;

  static std::uint8_t keyFor(float x, float y) {
    if (x == 31) {
      return y > 31 ? kUp : kRight;
    }
    const int row = static_cast<int>(y) - 31;
    if (row % 10 != 0) {
      return kDown;  // between rows, on a joining column (or leaving the start)
    }
    const int k = row / 10;
    if (k % 2 == 0) {
      return x < 289 ? kRight : kDown;
    }
    if (k == 13 || x > 32) {
      return kLeft;
    }
    return kDown;
  }

  const GameState& state_;
  bool sentThisTick_ = false;
};

TEST(GameRun, ALongGamePastTheHundredthFoodStaysWithinTheBodyTables) {
  auto state = std::make_unique<GameState>();
  auto display = std::make_unique<DisplayState>();
  CircuitBot bot(*state);
  services::Services services(bot, *display);
  services::seedRandom(services, 4321.0);
  game::loadSprites(*state);
  game::resetGame(*state);
  game::placeFoodAndObstacles(*state, services);
  // The obstacles are moved off the playfield so that the circuit is free; food is still placed
  // by the game, clear of them.
  std::fill(state->obstacleX.begin(), state->obstacleX.end(), 0.0F);
  std::fill(state->obstacleY.begin(), state->obstacleY.end(), 0.0F);
  game::showTitleScreen(services);
  services::clearScreen(services);

  constexpr float kTargetScore = 102;
  long ticks = 0;
  float score = 0;
  while (state->score < kTargetScore && ticks < 1'000'000) {
    game::runTick(*state, services);
    ++ticks;
    ASSERT_EQ(state->alive, 1) << "tick " << ticks << " at (" << state->bodyX[0] << ", "
                               << state->bodyY[0] << ")";
    ASSERT_LE(state->score - score, 1);
    score = state->score;
    ASSERT_EQ(state->tailIndex, std::min(19 + 20 * state->score, 2000.0F));
  }
  ASSERT_EQ(state->score, kTargetScore) << "after " << ticks << " ticks";
  // Run on until the growth since the last food is used up, then the whole table is snake.
  for (int i = 0; i < 20; ++i) {
    game::runTick(*state, services);
  }
  ASSERT_EQ(state->tailIndex, 2000);
  for (std::size_t i = 1; i <= 2000; ++i) {
    const float step = std::abs(state->bodyX[i] - state->bodyX[i - 1]) +
                       std::abs(state->bodyY[i] - state->bodyY[i - 1]);
    ASSERT_EQ(step, 1) << "body point " << i << " follows the one before";
  }
}

// A keyboard that types a fixed script: each byte arrives before the latch read of its tick,
// during the pause before it where there is one, and a wait takes the next byte whatever its
// tick. The run ends before the tick `endTick`, if given.
class ScriptedKeyboard final : public hosts::NullHost {
 public:
  ScriptedKeyboard(float timeOfDay, std::vector<records::DemoEvent> script,
                   std::optional<std::uint32_t> endTick)
      : NullHost(timeOfDay), script_(std::move(script)), endTick_(endTick) {}

  std::optional<std::uint8_t> pollKeyByte() override {
    if (endTick_ && tick_ >= *endTick_) {
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    }
    if (next_ < script_.size() && script_[next_].tick <= tick_) {
      return script_[next_++].byte;
    }
    return std::nullopt;
  }
  std::uint8_t waitKeyByte() override {
    if (next_ == script_.size()) {
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    }
    return script_[next_++].byte;
  }
  void pause(const KeyDelivery& deliver) override {
    ++tick_;
    while (next_ < script_.size() && script_[next_].tick <= tick_) {
      if (!deliver(script_[next_++].byte)) {
        break;
      }
    }
  }

 private:
  std::vector<records::DemoEvent> script_;
  std::optional<std::uint32_t> endTick_;
  std::size_t next_ = 0;
  std::uint32_t tick_ = 1;
};

TEST(GameRun, ARecordedRunReplaysTickForTick) {
  struct Script {
    const char* name;
    float timeOfDay;
    std::vector<records::DemoEvent> events;
    std::optional<std::uint32_t> endTick;
    bool endsWithEndLine;
  };
  const Script scripts[] = {
      {"steered, then Escape in play",
       1.0F,
       {{1, 57}, {1, 185}, {30, 72}, {31, 200}, {40, 75}, {55, 80}, {56, 208}, {70, 77}, {90, 1}},
       std::nullopt,
       false},
      {"into the wall, Escape after game over, a second game cut short",
       1.0F,
       {{1, 28}, {141, 129}, {141, 1}, {141, 129}, {141, 57}, {150, 72}, {150, 224}},
       160,
       true},
      {"a fractional time of day, ended in the title wait",
       86399.99F,
       {{1, 185}},
       std::nullopt,
       true},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    ScriptedKeyboard keyboard(script.timeOfDay, script.events, script.endTick);
    records::DemoRecorder recorder(keyboard);
    std::string live;
    records::TraceWriter liveTrace(live);
    const app::RunEnd end = playRun(recorder, liveTrace);
    ASSERT_EQ(end.status, 0);
    const std::string text =
        records::formatDemo(recorder.finish(end.cause == services::ExitCause::escapeInPlay));
    EXPECT_EQ(text.find("\nend ") != std::string::npos, script.endsWithEndLine) << text;

    const records::Demo demo = records::parseDemo(text, "recorded");
    EXPECT_EQ(demo.timeOfDay, script.timeOfDay);
    hosts::HeadlessHost replayHost(demo);
    std::string replayed;
    records::TraceWriter replayedTrace(replayed);
    ASSERT_EQ(playRun(replayHost, replayedTrace).status, 0);
    EXPECT_EQ(replayed, live);

    // And the same through the command line.
    ScratchFolder folder;
    writeFile(folder.path("run.demo"), text);
    const RunResult result = runApp(
        {"--playback", folder.path("run.demo"), "--headless", "--trace", folder.path("trace")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder.path("trace")), live);
  }
}

// A live machine under a playback: its keyboard types Escape all the time, its standard input is
// redirected and full of Escapes, and its clock is not to be read. None of that may reach the
// game, but the machine must be asked at every latch read, wait and pause, so that its window is
// kept serviced and its pace kept.
class BusyMachine final : public hosts::NullHost {
 public:
  void openScreen(services::ScreenView /*view*/) override { ++screens; }
  std::optional<std::uint8_t> pollKeyByte() override {
    ++polls;
    if (polls % 2 == 0) {
      return std::nullopt;
    }
    return std::uint8_t{1};
  }
  void pause(const KeyDelivery& deliver) override {
    ++pauses;
    for (int i = 0; i < 3; ++i) {
      pauseBytesRefused += deliver(1) ? 0 : 1;
    }
  }
  float timeOfDay() override {
    clockRead = true;
    return 0;
  }
  bool standardInputRedirected() override { return true; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::uint8_t{1}; }

  int screens = 0;
  int polls = 0;
  int pauses = 0;
  int pauseBytesRefused = 0;
  bool clockRead = false;
};

TEST(GameRun, APlaybackKeepsTheMachineUnderneathServicedAndIgnoresItsKeyboard) {
  const records::Demo demo = hosts::readDemoFile(demoPath("steering.demo"));
  std::string headless;
  records::TraceWriter headlessTrace(headless);
  hosts::HeadlessHost headlessHost(demo);
  ASSERT_EQ(playRun(headlessHost, headlessTrace).status, 0);

  BusyMachine machine;
  records::DemoPlayback playback(machine, demo);
  std::string played;
  records::TraceWriter playedTrace(played);
  const app::RunEnd end = playRun(playback, playedTrace);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.cause, services::ExitCause::demoEnded);
  EXPECT_EQ(played, headless) << "nothing of the machine's keyboard reached the game";
  const auto ticks = static_cast<int>(parseTrace(played).ticks.size());
  ASSERT_GT(ticks, 0);
  EXPECT_EQ(machine.screens, 1);
  EXPECT_EQ(machine.pauses, ticks) << "each tick's pause is the machine's";
  EXPECT_EQ(machine.pauseBytesRefused, 0) << "bytes typed during a pause are dropped";
  EXPECT_GT(machine.polls, 2 * ticks) << "looked at, and emptied, at every latch read";
  EXPECT_FALSE(machine.clockRead) << "the demo's time of day";
}

}  // namespace
}  // namespace tangleburr::cli_test
