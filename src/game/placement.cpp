#include "game/placement.h"

#include <cmath>
#include <tuple>

namespace tangleburr::game {
namespace {

// floor(r * n) + 31, the floor taken of the exact product (a float times a small whole number
// is exact in double precision).
float cornerFrom(float unit, int positions) {
  return static_cast<float>(std::floor(static_cast<double>(unit) * positions)) + 31;
}

}  // namespace

std::pair<float, float> randomSpritePosition(Services& services) {
  const float x = cornerFrom(services::randomUnit(services), 250);
  const float y = cornerFrom(services::randomUnit(services), 130);
  return {x, y};
}

bool isClearOf(float x1, float y1, float x2, float y2) {
  return x1 < x2 - 10 || x1 > x2 + 10 || y1 < y2 - 10 || y1 > y2 + 10;
}

void placeFoodAndObstacles(GameState& state, Services& services) {
  std::tie(state.foodX, state.foodY) = randomSpritePosition(services);
  const float headX = state.bodyX[0];
  for (std::size_t i = 0; i < kObstacleCount; ++i) {
    for (;;) {
      std::tie(state.obstacleX[i], state.obstacleY[i]) = randomSpritePosition(services);
      const bool clearOfHead = state.obstacleX[i] < headX - 40 || state.obstacleX[i] > headX + 40;
      if (clearOfHead &&
          isClearOf(state.obstacleX[i], state.obstacleY[i], state.foodX, state.foodY)) {
        break;
      }
    }
  }
}

void relocateFood(GameState& state, Services& services) {
  std::tie(state.foodX, state.foodY) = randomSpritePosition(services);
  for (std::size_t i = 0; i < kObstacleCount; ++i) {
    while (!isClearOf(state.foodX, state.foodY, state.obstacleX[i], state.obstacleY[i])) {
      std::tie(state.foodX, state.foodY) = randomSpritePosition(services);
    }
  }
}

}  // namespace tangleburr::game
