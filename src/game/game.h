#pragma once
// The game: its cycle from the title screen to game over (game_cycle.h), steering, movement and
// collisions (movement.h), the placement of food and obstacles (placement.h), and drawing
// (drawing.h), all on the one GameState (game_state.h). It reaches the machine only through the
// services.
//
// The steps are written one point and one pixel at a time; where a service takes many at once
// (the snake's colours, the collision test, the frame's lines, the sprites, the text), it runs
// the kernels chosen for the processor (services/kernels.h), which give the same numbers and
// pixels.

#include "game/drawing.h"
#include "game/game_cycle.h"
#include "game/game_state.h"
#include "game/movement.h"
#include "game/placement.h"
