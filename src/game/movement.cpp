#include "game/movement.h"

#include <algorithm>

#include "game/drawing.h"
#include "game/placement.h"

namespace tangleburr::game {
namespace {

inline std::size_t tableIndex(float value) { return static_cast<std::size_t>(value); }

void stepHead(GameState& state) {
  if (state.direction == kUp) {
    state.bodyY[0] = state.bodyY[0] - 1;
  } else if (state.direction == kRight) {
    state.bodyX[0] = state.bodyX[0] + 1;
  } else if (state.direction == kDown) {
    state.bodyY[0] = state.bodyY[0] + 1;
  } else if (state.direction == kLeft) {
    state.bodyX[0] = state.bodyX[0] - 1;
  }
}

// One pending keystroke, if there is one, is taken from the key buffer and thrown away, so that
// the keys typed in play (above all the automatic repeats of a held arrow) do not pile up in it.
// With standard input redirected this reads one byte of it instead, and its end ends the program.
void throwAwayOneKeystroke(Services& services) {
  static_cast<void>(services::takeKeystroke(services));
}

bool inBox(float x, float y, float left, float top) {
  return left <= x && x <= left + 10 && top <= y && y <= top + 10;
}

}  // namespace

void steer(GameState& state, Services& services) {
  state.scanCode = static_cast<float>(services::readScanCode(services));
  throwAwayOneKeystroke(services);
  if (state.scanCode == 72) {
    if (state.direction != kDown) {
      state.direction = kUp;
    }
  } else if (state.scanCode == 77) {
    if (state.direction != kLeft) {
      state.direction = kRight;
    }
  } else if (state.scanCode == 80) {
    if (state.direction != kUp) {
      state.direction = kDown;
    }
  } else if (state.scanCode == 75) {
    if (state.direction != kRight) {
      state.direction = kLeft;
    }
  } else if (state.scanCode == 1) {
    services::endProgram(services);
  }
}

void moveSnake(GameState& state, Services& services) {
  const std::size_t tail = tableIndex(state.tailIndex);
  services::plotPixel(services, state.bodyX[tail], state.bodyY[tail], 0);
  // Every point from the tail down to index 1 takes the one before it (the body tables move
  // their start instead, for a long snake).
  state.bodyX.shiftTowardsTail(tail);
  state.bodyY.shiftTowardsTail(tail);
  stepHead(state);
}

void checkSelfCollision(GameState& state) {
  if (services::anyPointAt(state.bodyX.data(), state.bodyY.data(), tableIndex(state.tailIndex),
                           state.bodyX[0], state.bodyY[0])) {
    state.alive = 0;
  }
}

void checkFood(GameState& state, Services& services) {
  if (inBox(state.bodyX[0], state.bodyY[0], state.foodX, state.foodY)) {
    eraseSpriteArea(services, state.foodX, state.foodY);
    relocateFood(state, services);
    // The body tables end at index 2000: past that the snake stops growing, the score does not.
    state.tailIndex = std::min(state.tailIndex + 20, kLargestTailIndex);
    state.score = state.score + 1;
  }
}

void checkObstacleCollision(GameState& state) {
  for (std::size_t i = 0; i < kObstacleCount; ++i) {
    if (inBox(state.bodyX[0], state.bodyY[0], state.obstacleX[i], state.obstacleY[i])) {
      state.alive = 0;
    }
  }
}

void checkWallCollision(GameState& state) {
  const float x = state.bodyX[0];
  const float y = state.bodyY[0];
  if (x <= 30 || x >= 290 || y <= 30 || y >= 170) {
    state.alive = 0;
  }
}

}  // namespace tangleburr::game
