// Steering, movement, collisions and eating.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using game::GameState;

// Drives the single steps of a tick, from steering to eating, on a game state set up by hand, and
// checks the state and pixels they leave. The fixture starts each test with the reset snake, whose
// 20 points run from (150, 100) to (131, 100) heading right, and parks the food and obstacles off
// its path. Tests then move the head, lay a new body or shift an obstacle. The steps share state
// and display, so loops set again what the previous pass changed.
class MovementTest : public ::testing::Test, protected ServicesFixture {
 protected:
  MovementTest() {
    game::loadSprites(state);
    game::resetGame(state);
    // Out of the way of everything the tests move the head to.
    state.foodX = 40;
    state.foodY = 140;
    state.obstacleX.fill(60);
    state.obstacleY.fill(140);
  }

  void placeHead(float x, float y) {
    state.bodyX[0] = x;
    state.bodyY[0] = y;
  }

  // Lays the snake on the given points, head first.
  void layBody(const std::vector<std::array<float, 2>>& points) {
    // Zeroes the tables first so that nothing of the reset snake remains past the new tail. The
    // list must not be empty, or size() - 1 would wrap; four points give tail index 3.
    state.bodyX.fill(0);
    state.bodyY.fill(0);
    for (std::size_t i = 0; i < points.size(); ++i) {
      state.bodyX[i] = points[i][0];
      state.bodyY[i] = points[i][1];
    }
    state.tailIndex = static_cast<float>(points.size() - 1);
  }

  GameState state;
};

TEST_F(MovementTest, SteeringByHeadingAndScanCode) {
  struct Case {
    int scanCode;
    std::array<float, 4> after;  // the heading after the steer, from up, right, down, left
  };
  const Case cases[] = {
      {72, {1, 1, 3, 1}},                       // Up: not while heading down
      {77, {2, 2, 2, 4}},                       // Right: not while heading left
      {80, {1, 3, 3, 3}},                       // Down: not while heading up
      {75, {4, 2, 4, 4}},                       // Left: not while heading right
      {200, {1, 2, 3, 4}},                      // release of Up
      {224, {1, 2, 3, 4}},                      // the extended prefix
      {0, {1, 2, 3, 4}},   {57, {1, 2, 3, 4}},  // Space
  };
  for (const Case& c : cases) {
    // The expected headings are indexed by heading - 1: for code 72 and heading 3 the entry is 3,
    // so Up is ignored while going down. The scan code is stored even when the heading stays.
    for (int heading = 1; heading <= 4; ++heading) {
      state.direction = static_cast<float>(heading);
      host.arrived = {static_cast<std::uint8_t>(c.scanCode)};
      game::steer(state, services);
      EXPECT_EQ(state.scanCode, static_cast<float>(c.scanCode));
      EXPECT_EQ(state.direction, c.after[static_cast<std::size_t>(heading - 1)])
          << "scan code " << c.scanCode << " heading " << heading;
    }
  }
}

TEST_F(MovementTest, EscapeEndsTheProgramBeforeTheTailIsErased) {
  for (int heading = 1; heading <= 4; ++heading) {
    state.direction = static_cast<float>(heading);
    // (131, 100) is the reset snake's tail, entry 19. Colour 9 there would turn to 0 if the move
    // began, so its survival shows that Escape ends the tick before the erasing.
    setPixelAt(display, 131, 100, 9);
    const GameState before = state;
    host.arrived = {1};
    try {
      game::runTick(state, services);
      FAIL() << "Escape did not end the program, heading " << heading;
    } catch (const services::ProgramExit& exit) {
      EXPECT_EQ(exit.status, 0);
      EXPECT_EQ(exit.cause, services::ExitCause::escapeInPlay);
    }
    EXPECT_EQ(pixelAt(display, 131, 100), 9) << "the tail pixel stays";
    EXPECT_EQ(state.bodyX, before.bodyX);
    EXPECT_EQ(state.bodyY, before.bodyY);
    EXPECT_EQ(state.direction, before.direction);
    EXPECT_EQ(host.pauses, 0);
  }
}

TEST_F(MovementTest, EachSteerTakesOneKeystroke) {
  for (const int key : {30, 31, 32}) {
    services::deliverKeyByte(services.keyboard, static_cast<std::uint8_t>(key));
  }
  game::steer(state, services);
  EXPECT_EQ(services.keyboard.bufferCount, 2U);
  game::steer(state, services);
  game::steer(state, services);
  game::steer(state, services);
  EXPECT_EQ(services.keyboard.bufferCount, 0U);
}

TEST_F(MovementTest, MoveErasesTheTailShiftsAndStepsTheHead) {
  struct Case {
    float direction;
    float headX, headY;
  };
  const Case cases[] = {{1, 150, 99}, {2, 151, 100}, {3, 150, 101}, {4, 149, 100}};
  for (const Case& c : cases) {
    game::resetGame(state);
    state.direction = c.direction;
    setPixelAt(display, 131, 100, 9);
    const GameState before = state;

    game::moveSnake(state, services);

    EXPECT_EQ(pixelAt(display, 131, 100), 0) << "old tail erased";
    EXPECT_EQ(state.bodyX[0], c.headX) << "direction " << c.direction;
    EXPECT_EQ(state.bodyY[0], c.headY) << "direction " << c.direction;
    for (std::size_t i = 1; i <= 19; ++i) {
      // Each entry takes its predecessor's old place: entry 1 gets the old head (150, 100), and
      // entry 19 gets (132, 100) from entry 18.
      EXPECT_EQ(state.bodyX[i], before.bodyX[i - 1]) << i;
      EXPECT_EQ(state.bodyY[i], before.bodyY[i - 1]) << i;
    }
    EXPECT_EQ(state.bodyX[20], 0) << "entries past the tail are not touched";
  }
}

TEST_F(MovementTest, SelfCollisionAfterTheMove) {
  struct Case {
    const char* name;
    std::vector<std::array<float, 2>> body;
    float direction;
    float alive;
  };
  const Case cases[] = {
      // Down into (50, 51), the pixel that the tail leaves in this move.
      {"into the tail's old pixel", {{50, 50}, {51, 50}, {51, 51}, {50, 51}}, 3, 1},
      // One point longer: (50, 51) is still body after the shift.
      {"into the body", {{50, 50}, {51, 50}, {51, 51}, {50, 51}, {49, 51}}, 3, 0},
      {"into the neck", {{50, 50}, {51, 50}, {52, 50}}, 2, 0},
      {"into free space", {{50, 50}, {51, 50}, {52, 50}}, 1, 1},
  };
  for (const Case& c : cases) {
    layBody(c.body);
    state.alive = 1;
    state.direction = c.direction;
    // The collision check needs the shifted body. In the neck case, going right from (50, 50)
    // leaves entry 2 at (51, 50), just where the head now is. In the first case the head is at
    // (50, 51), which no other entry holds after the shift.
    game::moveSnake(state, services);
    game::checkSelfCollision(state);
    EXPECT_EQ(state.alive, c.alive) << c.name;
  }
}

TEST_F(MovementTest, CollisionTestsOnlyClearAlive) {
  struct Case {
    const char* name;
    float headX, headY;
    float alive;
  };
  // One obstacle, the last one tested, with its corner at (200, 80).
  const Case obstacleCases[] = {
      {"far corner of the box", 210, 90, 0}, {"corner pixel of colour 0", 200, 80, 0},
      {"right of the box", 211, 85, 1},      {"below the box", 205, 91, 1},
      {"left of the box", 199, 85, 1},       {"above the box", 205, 79, 1},
  };
  // The other obstacles stay at (60, 140). The box reaches 10 past the corner with both ends
  // included, so x from 200 to 210 together with y from 80 to 90 collides.
  state.obstacleX[9] = 200;
  state.obstacleY[9] = 80;
  for (const Case& c : obstacleCases) {
    placeHead(c.headX, c.headY);
    state.alive = 1;
    game::checkObstacleCollision(state);
    EXPECT_EQ(state.alive, c.alive) << "obstacle: " << c.name;
  }

  // The limits themselves are deadly: x of 30 or 290 and y of 30 or 170 end the game, one pixel
  // further in does not.
  const Case wallCases[] = {
      {"left wall", 30, 100, 0},      {"inside left", 31, 100, 1},  {"inside right", 289, 100, 1},
      {"right wall", 290, 100, 0},    {"top wall", 150, 30, 0},     {"inside top", 150, 31, 1},
      {"inside bottom", 150, 169, 1}, {"bottom wall", 150, 170, 0},
  };
  for (const Case& c : wallCases) {
    placeHead(c.headX, c.headY);
    state.alive = 1;
    game::checkWallCollision(state);
    EXPECT_EQ(state.alive, c.alive) << "wall: " << c.name;
  }
}

TEST_F(MovementTest, FoodBoxIncludesBothEnds) {
  struct Case {
    float headX, headY;
    bool eats;
  };
  const Case cases[] = {
      {110, 60, true}, {111, 60, false}, {100, 61, false}, {100, 50, true},
      {99, 55, false}, {105, 49, false}, {110, 50, true},  {100, 60, true},
  };
  for (const Case& c : cases) {
    // Eating changes score, length and food position, so each pass starts from a reset. The food
    // is set afterwards because the reset leaves it where it is.
    game::resetGame(state);
    state.foodX = 100;
    state.foodY = 50;
    placeHead(c.headX, c.headY);
    game::checkFood(state, services);
    EXPECT_EQ(state.score, c.eats ? 1 : 0) << "head (" << c.headX << ", " << c.headY << ")";
    EXPECT_EQ(state.tailIndex, c.eats ? 39 : 19);
  }
}

TEST_F(MovementTest, EatingErasesTheFoodAndPlacesItAnew) {
  state.foodX = 100;
  state.foodY = 50;
  // The food has to be on the screen first, or the check for colour 0 would pass without any
  // erasing.
  game::drawSprite(services, state.foodSprite, 100, 50);
  placeHead(105, 55);
  const std::uint32_t start = services.randomState;

  game::checkFood(state, services);

  for (int y = 50; y < 60; ++y) {
    for (int x = 100; x < 110; ++x) {
      ASSERT_EQ(pixelAt(display, x, y), 0) << x << ", " << y;
    }
  }
  // x comes from the first draw and y from the second. This holds because the new corner is clear
  // of the obstacles at (60, 140); a clash would cost further draws and change the result.
  const std::uint32_t first = nextRandomState(start);
  EXPECT_EQ(state.foodX, cornerOf(first, 250));
  EXPECT_EQ(state.foodY, cornerOf(nextRandomState(first), 130));
}

TEST_F(MovementTest, TickThatEatsAndCollidesDoesBoth) {
  // Food and an obstacle both cover (151, 100), where the first move takes the head.
  state.foodX = 145;
  state.foodY = 95;
  state.obstacleX[4] = 145;
  state.obstacleY[4] = 95;

  // The head goes from (150, 100) to (151, 100), inside the box from 145 to 155 by 95 to 105.
  // Dying does not cut the tick short: eating, the new score and the pause still happen.
  game::runTick(state, services);

  EXPECT_EQ(state.alive, 0);
  EXPECT_EQ(state.score, 1);
  EXPECT_EQ(state.tailIndex, 39);
  EXPECT_EQ(host.pauses, 1) << "the tick runs to its end";
  EXPECT_TRUE(textShows(display, 2, 15, "SCORE:  1 ", 15)) << "the frame shows the new score";
}

TEST_F(MovementTest, GrowthKeepsTheTailInPlaceForTwentyTicks) {
  state.foodX = 145;
  state.foodY = 95;
  game::moveSnake(state, services);
  game::checkFood(state, services);
  // The tail index jumps from 19 to 39 while entries 20 to 39 are still zero. For 20 moves the
  // erased point is therefore (0, 0), and the real tail at (132, 100) is copied one entry further
  // each time.
  ASSERT_EQ(state.tailIndex, 39);
  state.foodX = 40;  // away from the head's path
  state.foodY = 140;
  const float tailX = state.bodyX[19];
  const float tailY = state.bodyY[19];

  for (int tick = 1; tick <= 20; ++tick) {
    setPixelAt(display, 0, 0, 9);
    setPixelAt(display, static_cast<int>(tailX), static_cast<int>(tailY), 9);
    game::moveSnake(state, services);
    EXPECT_EQ(pixelAt(display, 0, 0), 0) << "tick " << tick << " erases (0, 0)";
    EXPECT_EQ(pixelAt(display, static_cast<int>(tailX), static_cast<int>(tailY)), 9)
        << "tick " << tick << " keeps the real tail";
    // The real tail is at entry 20 after tick 1 and at entry 39, the new tail index, after tick
    // 20, so move 21 is the first to erase it.
    const auto last = static_cast<std::size_t>(19 + tick);
    EXPECT_EQ(state.bodyX[last], tailX) << "tick " << tick;
    EXPECT_EQ(state.bodyY[last], tailY) << "tick " << tick;
  }
  setPixelAt(display, 0, 0, 9);
  game::moveSnake(state, services);
  EXPECT_EQ(pixelAt(display, 0, 0), 9) << "tick 21 no longer erases (0, 0)";
  EXPECT_EQ(pixelAt(display, static_cast<int>(tailX), static_cast<int>(tailY)), 0)
      << "tick 21 moves the tail";
  EXPECT_NE(state.bodyX[39], tailX);
}

TEST_F(MovementTest, GrowthStopsAtTheEndOfTheBodyTables) {
  struct Case {
    float tailIndex, score;
    float tailAfter, scoreAfter;
  };
  // 1979 + 20 fits, while 1999 + 20 would be 2019 and is cut to 2000, the last index of the 2001
  // entries. The score keeps counting at full length.
  const Case cases[] = {{1979, 98, 1999, 99}, {1999, 99, 2000, 100}, {2000, 100, 2000, 101}};
  for (const Case& c : cases) {
    state.tailIndex = c.tailIndex;
    state.score = c.score;
    state.foodX = 145;
    state.foodY = 95;
    placeHead(150, 100);
    game::checkFood(state, services);
    EXPECT_EQ(state.tailIndex, c.tailAfter) << "from " << c.tailIndex;
    EXPECT_EQ(state.score, c.scoreAfter) << "from " << c.tailIndex;
    // A move and a frame at full length stay inside the tables.
    game::moveSnake(state, services);
    game::checkSelfCollision(state);
    game::drawSnake(state, services);
  }
}

}  // namespace
}  // namespace tangleburr::coretest
