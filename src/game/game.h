#pragma once
// The game: its cycle from the title screen to game over (game_cycle.h), steering, movement and
// collisions (movement.h), the placement of food and obstacles (placement.h), and drawing
// (drawing.h), all on the one GameState (game_state.h). It reaches the machine only through the
// services.
//
// Some steps take a faster way to the very same numbers and pixels (each says how). Beside them,
// in namespace plain, are their plain forms, one point, one number and one pixel at a time as the
// rules read, with the steps that call them; the tests hold the two forms equal, tick for tick.

#include "game/drawing.h"
#include "game/game_cycle.h"
#include "game/game_state.h"
#include "game/movement.h"
#include "game/placement.h"
