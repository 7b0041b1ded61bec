#include "game/game_cycle.h"

#include "game/drawing.h"
#include "game/movement.h"
#include "game/placement.h"

namespace tangleburr::game {

void runProgram(GameState& state, Services& services, GameObserver* observer) {
  services::seedRandom(services, static_cast<double>(services::timeOfDay(services)));
  loadSprites(state);
  for (;;) {
    playGame(state, services, observer);
  }
}

void resumeProgramAfterTick(GameState& state, Services& services, GameObserver* observer) {
  finishGame(state, services, observer);
  for (;;) {
    playGame(state, services, observer);
  }
}

void playGame(GameState& state, Services& services, GameObserver* observer) {
  resetGame(state);
  placeFoodAndObstacles(state, services);
  if (observer != nullptr) {
    observer->gameStarted(state);
  }
  showTitleScreen(services);
  services::waitForKey(services);
  services::clearScreen(services);
  drawObstacles(state, services);
  runTick(state, services, observer);  // at least one tick: alive is looked at after each
  finishGame(state, services, observer);
}

void finishGame(GameState& state, Services& services, GameObserver* observer) {
  while (state.alive != 0) {
    runTick(state, services, observer);
  }
  showGameOver(services);
  services::LatchPoller escapeWait(services);
  while (escapeWait.waitNextScanCode() != 1) {
  }
  services::clearScreen(services);
}

void resetGame(GameState& state) {
  // Points 0 to 19 from (150, 100) leftwards; every entry past the tail index (0, 0).
  state.tailIndex = 19;
  state.bodyX.fill(0);
  state.bodyY.fill(0);
  for (std::size_t i = 0; i <= 19; ++i) {
    state.bodyX[i] = 150 - static_cast<float>(i);
    state.bodyY[i] = 100;
  }
  state.direction = kRight;
  state.score = 0;
  state.alive = 1;
}

void runTick(GameState& state, Services& services, GameObserver* observer) {
  steer(state, services);
  moveSnake(state, services);
  checkSelfCollision(state);
  checkFood(state, services);
  checkObstacleCollision(state);
  checkWallCollision(state);
  drawFrame(state, services);
  if (observer != nullptr) {
    observer->tickCompleted(state, services.display);
  }
  services::pause(services);
}

}  // namespace tangleburr::game
