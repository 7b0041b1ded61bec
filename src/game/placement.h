#pragma once
// Where the food and the obstacles go: random corners, kept clear of each other.

#include <utility>

#include "game/game_state.h"
#include "services/services.h"

namespace tangleburr::game {

using services::Services;

std::pair<float, float> randomSpritePosition(Services& services);
bool isClearOf(float x1, float y1, float x2, float y2);
void placeFoodAndObstacles(GameState& state, Services& services);
void relocateFood(GameState& state, Services& services);

}  // namespace tangleburr::game
