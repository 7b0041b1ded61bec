#pragma once
// Steering, movement and collisions: the steps of a tick before its frame is drawn.

#include "game/game_state.h"
#include "services/services.h"

namespace tangleburr::game {

using services::Services;

void steer(GameState& state, Services& services);
void moveSnake(GameState& state, Services& services);
void checkSelfCollision(GameState& state);
void checkFood(GameState& state, Services& services);
void checkObstacleCollision(GameState& state);
void checkWallCollision(GameState& state);

}  // namespace tangleburr::game
