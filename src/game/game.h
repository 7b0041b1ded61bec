#pragma once
// The game: its cycle from the title screen to game over, steering, movement and collisions,
// placement of food and obstacles, and drawing. It reaches the machine only through the
// services.

#include <utility>

#include "game/game_state.h"
#include "services/services.h"

namespace tangleburr::game {

using services::Services;

// Told of the moments that a trace records; it may only look.
class GameObserver {
 public:
  virtual ~GameObserver() = default;
  // After the food and the obstacles of a new game have been placed.
  virtual void gameStarted(const GameState& state) = 0;
  // At the end of a tick that ran to its end: after the frame, before the pause.
  virtual void tickCompleted(const GameState& state, const services::DisplayState& display) = 0;
};

// Cycle
[[noreturn]] void runProgram(GameState& state, Services& services,
                             GameObserver* observer = nullptr);
void playGame(GameState& state, Services& services, GameObserver* observer = nullptr);
void resetGame(GameState& state);
void runTick(GameState& state, Services& services, GameObserver* observer = nullptr);

// Steering, movement and collisions
void steer(GameState& state, Services& services);
void moveSnake(GameState& state, Services& services);
void checkSelfCollision(GameState& state);
void checkFood(GameState& state, Services& services);
void checkObstacleCollision(GameState& state);
void checkWallCollision(GameState& state);

// Placement
std::pair<float, float> randomSpritePosition(Services& services);
bool isClearOf(float x1, float y1, float x2, float y2);
void placeFoodAndObstacles(GameState& state, Services& services);
void relocateFood(GameState& state, Services& services);

// Drawing
void loadSprites(GameState& state);
void drawSprite(Services& services, const Sprite& sprite, float left, float top);
void eraseSpriteArea(Services& services, float left, float top);
void drawObstacles(const GameState& state, Services& services);
void showTitleScreen(Services& services);
void drawFrame(const GameState& state, Services& services);
void drawBorder(Services& services);
void drawSnake(const GameState& state, Services& services);
void drawScoreLine(const GameState& state, Services& services);
void showGameOver(Services& services);

// Some steps take a faster way to the very same numbers and pixels (see each one). Here they are
// in their plain form: one point, one number and one pixel at a time, as the rules read, with
// the steps that call them. The tests hold the two forms equal, tick for tick.
namespace plain {
void runTick(GameState& state, Services& services, GameObserver* observer = nullptr);
void moveSnake(GameState& state, Services& services);
void checkSelfCollision(GameState& state);
void checkFood(GameState& state, Services& services);
void drawFrame(const GameState& state, Services& services);
void drawBorder(Services& services);
void drawSnake(const GameState& state, Services& services);
void drawSprite(Services& services, const Sprite& sprite, float left, float top);
void eraseSpriteArea(Services& services, float left, float top);
void drawScoreLine(const GameState& state, Services& services);
}  // namespace plain

}  // namespace tangleburr::game
