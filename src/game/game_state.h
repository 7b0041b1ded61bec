#pragma once
// All of the game's data, in one record that lives for the whole run. Every number is a
// single-precision real holding a whole number, compared exactly.

#include <array>

namespace tangleburr::game {

inline constexpr int kBodyCapacity = 2001;  // body indices 0 to 2000
inline constexpr float kLargestTailIndex = 2000.0F;
inline constexpr int kObstacleCount = 10;
inline constexpr int kSpriteSize = 10;

// A 10x10 picture of colour indices, stored in an 11x11 table of which rows and columns 0 to 9
// are used: [row][column].
using Sprite = std::array<std::array<float, 11>, 11>;

inline constexpr float kUp = 1;
inline constexpr float kRight = 2;
inline constexpr float kDown = 3;
inline constexpr float kLeft = 4;

struct GameState {
  std::array<float, kBodyCapacity> bodyX{};
  std::array<float, kBodyCapacity> bodyY{};
  Sprite foodSprite{};
  Sprite obstacleSprite{};
  std::array<float, 11> obstacleX{};
  std::array<float, 11> obstacleY{};
  float tailIndex = 0;
  float direction = 0;
  float score = 0;
  float alive = 0;
  float foodX = 0;
  float foodY = 0;
  float scanCode = 0;
};

}  // namespace tangleburr::game
