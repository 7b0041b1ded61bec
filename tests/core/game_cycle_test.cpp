// The game's cycle: the reset, and whole runs played against the scripted host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using game::GameState;

// Checks the reset on its own, then plays whole runs of the program with scripted keys and
// compares the records with what the rules predict. The fixture's constructor plays the run to its
// end, so its tests just read what was kept. An observer copies the game state at each start and
// tick, while the host's wait and pause hooks take looks at the screen. All of them watch one
// display and one services object, which lets a test match list positions, such as pause i with
// tick i.
TEST(ResetGame, PutsEveryFieldOfAGameBack) {
  GameState state;
  game::loadSprites(state);
  state.bodyX.fill(7);
  state.bodyY.fill(9);
  state.tailIndex = 500;
  state.direction = 4;
  state.score = 24;
  state.alive = 0;
  state.foodX = 77;
  state.foodY = 66;
  state.obstacleX.fill(88);
  state.obstacleY.fill(99);
  state.scanCode = 33;
  const GameState before = state;

  game::resetGame(state);

  // Walks the whole table: entries 0 to 19 run left from (150, 100) to (131, 100), and each later
  // entry must be zero although it held 7 and 9 before.
  for (std::size_t i = 0; i < game::kBodyCapacity; ++i) {
    const bool snake = i <= 19;
    ASSERT_EQ(state.bodyX[i], snake ? 150 - static_cast<float>(i) : 0) << "entry " << i;
    ASSERT_EQ(state.bodyY[i], snake ? 100 : 0) << "entry " << i;
  }
  EXPECT_EQ(state.tailIndex, 19);
  EXPECT_EQ(state.direction, 2);
  EXPECT_EQ(state.score, 0);
  EXPECT_EQ(state.alive, 1);
  EXPECT_EQ(state.foodX, 77) << "placement is not the reset's";
  EXPECT_EQ(state.obstacleX, before.obstacleX);
  EXPECT_EQ(state.obstacleY, before.obstacleY);
  EXPECT_EQ(state.scanCode, 33);
  EXPECT_EQ(state.foodSprite, before.foodSprite);
  EXPECT_EQ(state.obstacleSprite, before.obstacleSprite);
}

// What a run looked like at the moments the test cares about.
struct Look {
  int game;
  bool titleShown;
  bool gameOverShown;
  int brownPixels;  // obstacle colour
};

// Keeps copies, because the program goes on changing the same state and display after each call.
// gameStarted has to come before the first tickCompleted, since it opens the list that
// ticks.back() refers to.
class RunRecorder final : public game::GameObserver {
 public:
  RunRecorder(ScriptedHost& host, const services::Services& services)
      : host_(host), services_(services) {}

  void gameStarted(const GameState& state) override {
    starts.push_back(state);
    ticks.emplace_back();
    screenModeAtStart.push_back(display_ != nullptr ? display_->screenMode : 0);
    blankAtStart.push_back(display_ != nullptr &&
                           std::all_of(display_->screenPixels.begin(), display_->screenPixels.end(),
                                       [](std::uint8_t pixel) { return pixel == 0; }));
    typedLeftAtStart.push_back(host_.typed.size());
    pausesAtStart.push_back(host_.pauses);
    keystrokesAtStart.push_back(services_.keyboard.bufferCount);
  }

  void tickCompleted(const GameState& state, const services::DisplayState& display) override {
    ticks.back().push_back(state);
    if (starts.size() == 1 && ticks.back().size() == 1) {
      firstFrame = display;
    }
    // The bytes come with the next pause. Up goes in first and Escape after it, so the latch ends
    // at 1 for the third tick's read.
    if (starts.size() == 2 && ticks.back().size() == 2) {
      host_.nextPauseBytes = {72, 1};  // Escape during the second game's play
    }
  }

  // A screen is recognised by its text in colour 5 at a fixed place. The colour 6 count covers the
  // whole screen, and the food sprite has that colour too, so zero also means that no food is
  // drawn.
  Look look(const services::DisplayState& display) const {
    return {
        static_cast<int>(starts.size()), textShows(display, 10, 15, "TANGLEBURR", 5),
        textShows(display, 23, 10, "GAME OVER! PRESS ESCAPE", 5),
        static_cast<int>(std::count(display.screenPixels.begin(), display.screenPixels.end(), 6))};
  }

  void watch(const services::DisplayState& display) { display_ = &display; }

  std::vector<GameState> starts;
  std::vector<std::vector<GameState>> ticks;  // per game
  std::vector<int> screenModeAtStart;
  std::vector<bool> blankAtStart;
  std::vector<std::size_t> typedLeftAtStart;
  std::vector<int> pausesAtStart;
  std::vector<std::size_t> keystrokesAtStart;
  services::DisplayState firstFrame;

 private:
  ScriptedHost& host_;
  const services::Services& services_;
  const services::DisplayState* display_ = nullptr;
};

class WholeRunTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each TEST_F, so each test replays the run from the start
  // and sees nothing of another test's run.
  WholeRunTest() {
    recorder.watch(display);
    host.clock = 43200.0F;
    // Game 1: Space leaves the title; at game over Space's release, Escape's release and Up
    // are passed over before Escape. Game 2: Space leaves the title.
    host.typed = {57, 185, 129, 72, 1, 57};
    // Runs once for each of the six typed bytes. The generator's state is noted beside the look so
    // that a later placement can be predicted from it.
    host.onWait = [this] {
      waitLooks.push_back(recorder.look(display));
      randomAtWait.push_back(services.randomState);
    };
    host.onPause = [this] { pauseLooks.push_back(recorder.look(display)); };
    try {
      game::runProgram(state, services, &recorder);
    } catch (const services::ProgramExit& exit) {
      ended = exit;
    }
  }

  ScriptedHost host;
  services::DisplayState display;
  services::Services services{host, display};
  GameState state;
  RunRecorder recorder{host, services};
  std::vector<Look> waitLooks;
  std::vector<Look> pauseLooks;
  std::vector<std::uint32_t> randomAtWait;
  // Starts with values that differ from the expected ending, so a run that returned without
  // throwing would fail the checks.
  services::ProgramExit ended{-1, services::ExitCause::terminated};
};

TEST_F(WholeRunTest, EndsByEscapeInTheSecondGame) {
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.cause, services::ExitCause::escapeInPlay);
  ASSERT_EQ(recorder.starts.size(), 2U);
  EXPECT_EQ(recorder.ticks[1].size(), 2U) << "the third tick reads Escape and ends the run";
  EXPECT_EQ(host.screensOpened, 1);
}

TEST_F(WholeRunTest, FirstGameIsPlacedFromTheSeededSequence) {
  ASSERT_EQ(recorder.starts.size(), 2U);
  ScriptedHost otherHost;
  services::DisplayState otherDisplay;
  services::Services other{otherHost, otherDisplay};
  // A second services object repeats the steps seed, reset, place. It matches the run only if the
  // program draws no other random numbers before its first placement.
  services::seedRandom(other, 43200.0);
  GameState expected;
  game::resetGame(expected);
  game::placeFoodAndObstacles(expected, other);

  const GameState& first = recorder.starts[0];
  EXPECT_EQ(first.foodX, expected.foodX);
  EXPECT_EQ(first.foodY, expected.foodY);
  EXPECT_EQ(first.obstacleX, expected.obstacleX);
  EXPECT_EQ(first.obstacleY, expected.obstacleY);
  EXPECT_EQ(first.foodSprite[1][4], 6) << "sprites loaded before the first game";
}

TEST_F(WholeRunTest, SecondGameStartsFromTheResetWithNewPlacements) {
  ASSERT_EQ(recorder.starts.size(), 2U);
  const GameState& first = recorder.starts[0];
  const GameState& second = recorder.starts[1];
  EXPECT_EQ(second.bodyX, first.bodyX) << "all 2001 entries reset";
  EXPECT_EQ(second.bodyY, first.bodyY);
  EXPECT_EQ(second.tailIndex, 19);
  EXPECT_EQ(second.score, 0);
  EXPECT_EQ(second.direction, 2);
  EXPECT_EQ(second.alive, 1);
  EXPECT_TRUE(second.foodX != first.foodX || second.foodY != first.foodY ||
              second.obstacleX != first.obstacleX || second.obstacleY != first.obstacleY);

  // The placement goes on from where the first game left the generator; nothing seeds it again.
  ASSERT_FALSE(randomAtWait.size() < 2);
  ScriptedHost otherHost;
  services::DisplayState otherDisplay;
  services::Services other{otherHost, otherDisplay};
  // Of the six recorded states, size() - 2 is index 4: index 0 is the first title, 1 to 4 the
  // Escape wait and 5 the second title, which comes after the new placement. The size check above
  // keeps the unsigned subtraction from wrapping.
  other.randomState = randomAtWait[randomAtWait.size() - 2];  // the last look of the Escape wait
  GameState expected;
  game::resetGame(expected);
  game::placeFoodAndObstacles(expected, other);
  EXPECT_EQ(second.foodX, expected.foodX);
  EXPECT_EQ(second.foodY, expected.foodY);
  EXPECT_EQ(second.obstacleX, expected.obstacleX);
  EXPECT_EQ(second.obstacleY, expected.obstacleY);
  EXPECT_TRUE(recorder.blankAtStart[1]) << "the screen was cleared after the Escape wait";
  EXPECT_EQ(recorder.typedLeftAtStart[1], 1U) << "the wait passed over every byte before Escape";
  EXPECT_EQ(recorder.pausesAtStart[1], static_cast<int>(recorder.ticks[0].size()))
      << "no pause outside the ticks";
  // The first title's Space is gone by now, as each steer takes one keystroke. The releases 185
  // and 129 add none, which leaves 72 and 1.
  EXPECT_EQ(recorder.keystrokesAtStart[1], 2U)
      << "Up and Escape typed during the Escape wait stay in the key buffer";
}

TEST_F(WholeRunTest, GameRunsTitleWaitClearObstaclesTicksGameOver) {
  ASSERT_EQ(recorder.starts.size(), 2U);
  EXPECT_EQ(recorder.screenModeAtStart[0], services::kStartupTextMode)
      << "placement comes before the title screen";

  // Waits: game 1's title, four looks of its Escape wait, game 2's title.
  ASSERT_EQ(waitLooks.size(), 6U);
  for (const std::size_t title : {std::size_t{0}, std::size_t{5}}) {
    EXPECT_TRUE(waitLooks[title].titleShown) << "wait " << title;
    EXPECT_EQ(waitLooks[title].brownPixels, 0) << "obstacles are drawn after the title";
  }
  for (std::size_t i = 1; i <= 4; ++i) {
    EXPECT_TRUE(waitLooks[i].gameOverShown) << "Escape wait look " << i;
  }

  const services::DisplayState& frame = recorder.firstFrame;
  EXPECT_FALSE(textShows(frame, 10, 15, "TANGLEBURR", 5)) << "the title was cleared";
  const GameState& first = recorder.starts[0];
  for (std::size_t i = 0; i < game::kObstacleCount; ++i) {
    // Probes 4 pixels in from the corner, because the sprite's corner pixel has colour 0: an
    // obstacle at (200, 80) is looked up at (204, 84).
    EXPECT_EQ(pixelAt(frame, static_cast<int>(first.obstacleX[i]) + 4,
                      static_cast<int>(first.obstacleY[i]) + 4),
              6)
        << "obstacle " << i << " drawn before the first tick";
  }
  EXPECT_EQ(recorder.ticks[0][0].bodyX[0], 151) << "the first tick moves right";

  const auto& ticks = recorder.ticks[0];
  ASSERT_FALSE(ticks.empty());
  // Nothing steers the first game, so the head runs right from 150 and meets the wall at 290 on
  // tick 140 at the latest, or an obstacle before that. The bound i + 1 leaves out that last tick.
  for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
    ASSERT_EQ(ticks[i].alive, 1) << "tick " << i;
  }
  EXPECT_EQ(ticks.back().alive, 0) << "the game ends after the tick that collides";
  // The first game pauses once a tick, so pause i belongs to tick i. Even the fatal tick pauses
  // before the game over text appears.
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    ASSERT_FALSE(pauseLooks[i].gameOverShown) << "pause " << i;
  }
}

TEST(Run, EscapeThatLeavesTheTitleEndsTheFirstTick) {
  ScriptedHost host;
  services::DisplayState display;
  services::Services services{host, display};
  GameState state;
  // This one Escape serves twice: its press ends the title wait, and it stays in the latch, where
  // the first tick's read finds it and throws before moving, drawing or pausing.
  host.typed = {1};
  try {
    game::runProgram(state, services);
  } catch (const services::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.cause, services::ExitCause::escapeInPlay);
  }
  EXPECT_EQ(host.pauses, 0);
  EXPECT_EQ(state.bodyX[0], 150) << "the snake did not move";
  EXPECT_EQ(pixelAt(display, 290, 30), 0) << "no frame was drawn";
}

}  // namespace
}  // namespace tangleburr::coretest
