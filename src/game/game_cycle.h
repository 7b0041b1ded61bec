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
// The rest of the run from the end of one of a game's ticks (its pause returned): what
// runProgram goes on to do there. Given the whole run's state as it stood at that moment (a copy
// kept from an earlier pass), it plays on exactly as the run did.
[[noreturn]] void resumeProgramAfterTick(GameState& state, Services& services,
                                         GameObserver* observer = nullptr);
void playGame(GameState& state, Services& services, GameObserver* observer = nullptr);
// The rest of a game after one of its ticks: more ticks while alive is not 0, the game-over line,
// the wait for Escape and the clearing of the screen. playGame ends with it.
void finishGame(GameState& state, Services& services, GameObserver* observer = nullptr);
void resetGame(GameState& state);
void runTick(GameState& state, Services& services, GameObserver* observer = nullptr);

}  // namespace tangleburr::game
