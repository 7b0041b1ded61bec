// Where the food and the obstacles are placed.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using game::GameState;

struct Corner {
  float x;
  float y;
};

// Two corners (of food or obstacles) clear of each other, for whole-number corners: 11 or more
// apart in x or in y; computed here on its own, not with the code under test.
bool apart(Corner a, Corner b) { return std::abs(a.x - b.x) >= 11 || std::abs(a.y - b.y) >= 11; }

// The corners that the next `count` pairs of draws from `state` give.
std::vector<Corner> cornersFrom(std::uint32_t state, int count) {
  std::vector<Corner> corners;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t first = nextRandomState(state);
    state = nextRandomState(first);
    corners.push_back({cornerOf(first, 250), cornerOf(state, 130)});
  }
  return corners;
}

std::uint32_t stateAfterDraws(std::uint32_t state, int draws) {
  for (int i = 0; i < draws; ++i) {
    state = nextRandomState(state);
  }
  return state;
}

class PlacementTest : public ::testing::Test {
 protected:
  ScriptedHost host;
  services::DisplayState display;
  services::Services services{host, display};
  GameState state;
};

TEST_F(PlacementTest, CornerFromExtremeDraws) {
  struct Case {
    int draw;             // which of the two draws takes the value
    std::uint32_t value;  // the state that draw produces
    float expected;       // the coordinate it gives
  };
  const Case cases[] = {
      {0, 0, 31},          // x from r = 0
      {0, 0xFFFFFF, 280},  // x from r = 1 - 2^-24
      {1, 0, 31},          // y from r = 0
      {1, 0xFFFFFF, 160},  // y from r = 1 - 2^-24
  };
  for (const Case& c : cases) {
    std::uint32_t start = stateBefore(c.value);
    if (c.draw == 1) {
      start = stateBefore(start);
    }
    services.randomState = start;
    const auto [x, y] = game::randomSpritePosition(services);
    EXPECT_EQ(c.draw == 0 ? x : y, c.expected) << "draw " << c.draw << " of " << c.value;
    EXPECT_EQ(services.randomState, stateAfterDraws(start, 2)) << "takes exactly two draws";
  }
}

TEST_F(PlacementTest, CornerReachesBothEndsOfThePlayfield) {
  // Find states whose two draws both give the smallest, or both the largest, coordinates.
  const std::pair<Corner, const char*> targets[] = {{{31, 31}, "top left"},
                                                    {{280, 160}, "bottom right"}};
  for (const auto& [target, name] : targets) {
    std::uint32_t start = 0;
    for (; start < (1U << 24); ++start) {
      const Corner corner = cornersFrom(start, 1)[0];
      if (corner.x == target.x && corner.y == target.y) {
        break;
      }
    }
    ASSERT_LT(start, 1U << 24) << name;
    services.randomState = start;
    const auto [x, y] = game::randomSpritePosition(services);
    EXPECT_EQ(x, target.x) << name;
    EXPECT_EQ(y, target.y) << name;
  }
}

TEST(IsClearOf, ClearOnlyWhenMoreThanTenApartOnOneAxis) {
  struct Case {
    float x1, y1, x2, y2;
    bool clear;
  };
  const Case cases[] = {
      {100, 100, 100, 100, false},  // the same corner
      {110, 100, 100, 100, false},  // 10 right
      {111, 100, 100, 100, true},   // 11 right
      {90, 100, 100, 100, false},   // 10 left
      {89, 100, 100, 100, true},    // 11 left
      {100, 110, 100, 100, false},  // 10 below
      {100, 111, 100, 100, true},   // 11 below
      {100, 90, 100, 100, false},   // 10 above
      {100, 89, 100, 100, true},    // 11 above
      {110, 110, 100, 100, false},  // 10 on both axes
      {90, 111, 100, 100, true},    // 10 on one axis, 11 on the other
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::isClearOf(c.x1, c.y1, c.x2, c.y2), c.clear)
        << "(" << c.x1 << ", " << c.y1 << ") against (" << c.x2 << ", " << c.y2 << ")";
    EXPECT_EQ(game::isClearOf(c.x2, c.y2, c.x1, c.y1), c.clear) << "the other way round";
  }
}

TEST_F(PlacementTest, GameStartKeepsObstaclesAwayFromTheHeadColumnsAndTheFood) {
  for (int k = 0; k < 300; ++k) {
    const auto seed = static_cast<double>(static_cast<float>(k) * 287.93F);
    services.randomState = services::kRandomStartState;
    services::seedRandom(services, seed);
    const std::uint32_t seeded = services.randomState;
    game::resetGame(state);
    game::placeFoodAndObstacles(state, services);

    const Corner food = cornersFrom(seeded, 1)[0];
    ASSERT_EQ(state.foodX, food.x) << "the food takes the first two draws, seed " << seed;
    ASSERT_EQ(state.foodY, food.y) << "seed " << seed;
    for (int i = 0; i < game::kObstacleCount; ++i) {
      const Corner obstacle{state.obstacleX[static_cast<std::size_t>(i)],
                            state.obstacleY[static_cast<std::size_t>(i)]};
      ASSERT_TRUE(obstacle.x < 110 || obstacle.x > 190)
          << "obstacle " << i << " x " << obstacle.x << ", seed " << seed;
      ASSERT_TRUE(obstacle.x >= 31 && obstacle.x <= 280 && obstacle.y >= 31 && obstacle.y <= 160)
          << "obstacle " << i << ", seed " << seed;
      ASSERT_TRUE(apart(obstacle, food)) << "obstacle " << i << ", seed " << seed;
    }
  }
}

// A relocation that starts at `start` and whose first two corners p1 and p2 lie apart, with
// a spot that lies apart from both.
struct Relocation {
  std::uint32_t start;
  Corner p1;
  Corner p2;
  Corner away;
};

Relocation findRelocation() {
  const Corner spots[] = {{31, 31}, {280, 31}, {31, 160}, {280, 160}};
  for (std::uint32_t start = 0x123456;; ++start) {
    const auto corners = cornersFrom(start, 2);
    if (!apart(corners[0], corners[1])) {
      continue;
    }
    for (const Corner spot : spots) {
      if (apart(spot, corners[0]) && apart(spot, corners[1])) {
        return {start, corners[0], corners[1], spot};
      }
    }
  }
}

TEST_F(PlacementTest, RelocationClearOfAllObstaclesTakesTwoDraws) {
  const Relocation relocation = findRelocation();
  state.obstacleX.fill(relocation.away.x);
  state.obstacleY.fill(relocation.away.y);
  services.randomState = relocation.start;

  game::relocateFood(state, services);

  EXPECT_EQ(state.foodX, relocation.p1.x);
  EXPECT_EQ(state.foodY, relocation.p1.y);
  EXPECT_EQ(services.randomState, stateAfterDraws(relocation.start, 2));
}

TEST_F(PlacementTest, RelocationRetestsOnlyFromTheObstacleThatCausedTheRedraw) {
  // p1 lands on obstacle 5 and is drawn again; p2 is clear of obstacles 5 to 9 but lies on
  // obstacle 2, which is not looked at again.
  const Relocation relocation = findRelocation();
  state.obstacleX.fill(relocation.away.x);
  state.obstacleY.fill(relocation.away.y);
  state.obstacleX[5] = relocation.p1.x;
  state.obstacleY[5] = relocation.p1.y;
  state.obstacleX[2] = relocation.p2.x;
  state.obstacleY[2] = relocation.p2.y;
  services.randomState = relocation.start;

  game::relocateFood(state, services);

  EXPECT_EQ(state.foodX, relocation.p2.x);
  EXPECT_EQ(state.foodY, relocation.p2.y);
  EXPECT_EQ(services.randomState, stateAfterDraws(relocation.start, 4));
}

}  // namespace
}  // namespace tangleburr::coretest
