#include "game/drawing.h"

#include <cmath>

namespace tangleburr::game {
namespace {

// 0 black, 2 green, 4 red, 6 brown.
constexpr float kFoodPicture[100] = {
    0, 0, 0, 0, 2, 2, 2, 0, 0, 0,  //
    0, 4, 4, 4, 6, 4, 4, 4, 4, 0,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
    0, 4, 4, 4, 0, 0, 4, 4, 4, 0,  //
};

// 0 black, 6 brown.
constexpr float kObstaclePicture[100] = {
    0, 6, 6, 6, 6, 6, 6, 6, 6, 0,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    0, 6, 6, 6, 6, 6, 6, 6, 6, 0,  //
};

void loadSprite(Sprite& sprite, const float (&picture)[100]) {
  for (int k = 0; k < 100; ++k) {
    sprite[static_cast<std::size_t>(k / 10)][static_cast<std::size_t>(k % 10)] = picture[k];
  }
}

}  // namespace

void loadSprites(GameState& state) {
  loadSprite(state.foodSprite, kFoodPicture);
  loadSprite(state.obstacleSprite, kObstaclePicture);
}

void drawSprite(Services& services, const Sprite& sprite, float left, float top) {
  for (std::size_t r = 0; r < kSpriteSize; ++r) {
    for (std::size_t c = 0; c < kSpriteSize; ++c) {
      services::plotPixel(services, left + static_cast<float>(c), top + static_cast<float>(r),
                          static_cast<int>(sprite[r][c]));
    }
  }
}

void eraseSpriteArea(Services& services, float left, float top) {
  for (int r = 0; r < kSpriteSize; ++r) {
    for (int c = 0; c < kSpriteSize; ++c) {
      services::plotPixel(services, left + static_cast<float>(c), top + static_cast<float>(r), 0);
    }
  }
}

void drawObstacles(const GameState& state, Services& services) {
  for (std::size_t i = 0; i < kObstacleCount; ++i) {
    drawSprite(services, state.obstacleSprite, state.obstacleX[i], state.obstacleY[i]);
  }
}

void showTitleScreen(Services& services) {
  services::setScreenMode(services, 13);
  services::setTextColour(services, 5);
  services::locateCursor(services, 10, 15);
  services::printText(services, "TANGLEBURR", true);
  services::locateCursor(services, 12, 10);
  services::printText(services, "HOLLYFERNDALETRONICS", true);
}

void drawFrame(const GameState& state, Services& services) {
  drawBorder(services);
  drawSnake(state, services);
  drawSprite(services, state.foodSprite, state.foodX, state.foodY);
  drawScoreLine(state, services);
}

void drawBorder(Services& services) {
  services::drawLine(services, 30, 30, 290, 30, 7, 0xFFFF);
  services::drawLine(services, 290, 30, 290, 170, 7, 0xFFFF);
  services::drawLine(services, 30, 170, 290, 170, 7, 0xFFFF);
  services::drawLine(services, 30, 30, 30, 170, 7, 0xFFFF);
  services::drawLine(services, 29, 31, 29, 171, 8, 0xFFFF);
  services::drawLine(services, 30, 171, 289, 171, 8, 0xFFFF);
}

void drawSnake(const GameState& state, Services& services) {
  const auto tail = static_cast<std::size_t>(state.tailIndex);
  for (std::size_t i = 0; i <= tail; ++i) {
    if (state.bodyX[i] > 1 && state.bodyY[i] > 1) {
      const float unit = services::randomUnit(services);
      // floor(r * 5) + 1; r is never negative, so truncation is the floor.
      const int colour = static_cast<int>(static_cast<double>(unit) * 5) + 1;
      services::plotPixel(services, state.bodyX[i], state.bodyY[i], colour);
    }
  }
}

void drawScoreLine(const GameState& state, Services& services) {
  services::locateCursor(services, 2, 15);
  services::printText(services, "SCORE: ", false);
  services::printNumber(services, state.score, true);
}

void showGameOver(Services& services) {
  services::locateCursor(services, 23, 10);
  services::printText(services, "GAME OVER! PRESS ESCAPE", true);
}

}  // namespace tangleburr::game
