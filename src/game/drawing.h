#pragma once
// The sprites, the title and game-over screens, and the playfield's frame.

#include "game/game_state.h"
#include "services/services.h"

namespace tangleburr::game {

using services::Services;

// The food's picture, row by row: 0 black, 2 green, 4 red, 6 brown. Hosts draw their icons from it.
extern const float kFoodPicture[100];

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

}  // namespace tangleburr::game
