#include "game/drawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tangleburr::game {

// 0 black, 2 green, 4 red, 6 brown.
const float kFoodPicture[100] = {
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

namespace {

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
  // Every pixel of the picture, row by row, handed to the display as one block.
  services::plotPixelBlock(services, left, top, sprite[0].data(), kSpriteSize, kSpriteSize,
                           sprite[0].size());
}

void eraseSpriteArea(Services& services, float left, float top) {
  // The sprite's 10x10 pixels in black, as one block.
  constexpr std::uint8_t kBlack[kSpriteSize * kSpriteSize] = {};
  services::plotPixelBlock(services, left, top, kBlack, kSpriteSize, kSpriteSize);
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

// The playfield's frame, in colour 7, with a shadow along its left and bottom sides in colour 8.
constexpr services::Line kBorderLines[] = {
    {30, 30, 290, 30, 7, 0xFFFF}, {290, 30, 290, 170, 7, 0xFFFF}, {30, 170, 290, 170, 7, 0xFFFF},
    {30, 30, 30, 170, 7, 0xFFFF}, {29, 31, 29, 171, 8, 0xFFFF},   {30, 171, 289, 171, 8, 0xFFFF},
};

// How the display draws them together, worked out once, at compile time.
constexpr services::LinePlan kBorderPlan =
    services::planLines(kBorderLines, std::size(kBorderLines));

void drawBorder(Services& services) {
  // The six lines, handed to the display together.
  services::drawLines(services, kBorderPlan);
}

void drawSnake(const GameState& state, Services& services) {
  // Every point from the head to the tail with x > 1 and y > 1, in order, each in colour
  // floor(r * 5) + 1 of the next random number r: one call to the display, which takes the
  // numbers many at a time.
  const auto tail = static_cast<std::size_t>(state.tailIndex);
  services::plotInRandomColours(services, state.bodyX.data(), state.bodyY.data(), tail + 1, 1, 5,
                                1);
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
