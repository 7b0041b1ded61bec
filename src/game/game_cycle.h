#pragma once
// The game's cycle: the program start, one game from its reset to the wait after game over, and
// one tick, each the fixed sequence of steps it is.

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

[[noreturn]] void runProgram(GameState& state, Services& services,
                             GameObserver* observer = nullptr);
void playGame(GameState& state, Services& services, GameObserver* observer = nullptr);
void resetGame(GameState& state);
void runTick(GameState& state, Services& services, GameObserver* observer = nullptr);

}  // namespace tangleburr::game
