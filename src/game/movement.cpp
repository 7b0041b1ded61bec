#include "game/movement.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TANGLEBURR_AVX2_PATHS 1
#include <immintrin.h>
#endif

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
  static_cast<void>(services::takeBufferedKey(services));
}

bool inBox(float x, float y, float left, float top) {
  return left <= x && x <= left + 10 && top <= y && y <= top + 10;
}

#if TANGLEBURR_AVX2_PATHS
// Whether any point 1 to tail is (x, y), compared as floats (== ), 8 lanes a compare.
__attribute__((target("avx2"))) bool anyAt(const float* xs, const float* ys, std::size_t tail,
                                           float x, float y) {
  const __m256 headX = _mm256_set1_ps(x);
  const __m256 headY = _mm256_set1_ps(y);
  __m256 hits = _mm256_setzero_ps();
  std::size_t i = 1;
  for (; i + 16 <= tail + 1; i += 16) {
    const __m256 first = _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(xs + i), headX, _CMP_EQ_OQ),
                                       _mm256_cmp_ps(_mm256_loadu_ps(ys + i), headY, _CMP_EQ_OQ));
    const __m256 second =
        _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(xs + i + 8), headX, _CMP_EQ_OQ),
                      _mm256_cmp_ps(_mm256_loadu_ps(ys + i + 8), headY, _CMP_EQ_OQ));
    hits = _mm256_or_ps(hits, _mm256_or_ps(first, second));
  }
  for (; i + 8 <= tail + 1; i += 8) {
    hits = _mm256_or_ps(hits,
                        _mm256_and_ps(_mm256_cmp_ps(_mm256_loadu_ps(xs + i), headX, _CMP_EQ_OQ),
                                      _mm256_cmp_ps(_mm256_loadu_ps(ys + i), headY, _CMP_EQ_OQ)));
  }
  bool any = _mm256_movemask_ps(hits) != 0;
  for (; i <= tail; ++i) {
    any = any || (xs[i] == x && ys[i] == y);
  }
  return any;
}
#endif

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
  // plain::moveSnake, the shift done by the body tables, which for a long snake move their start
  // instead of the points.
  const std::size_t tail = tableIndex(state.tailIndex);
  services::plotPixel(services, state.bodyX[tail], state.bodyY[tail], 0);
  state.bodyX.shiftTowardsTail(tail);
  state.bodyY.shiftTowardsTail(tail);
  stepHead(state);
}

void plain::moveSnake(GameState& state, Services& services) {
  const std::size_t tail = tableIndex(state.tailIndex);
  services::plotPixel(services, state.bodyX[tail], state.bodyY[tail], 0);
  // Shift from the tail down to index 1, towards the tail.
  std::copy_backward(state.bodyX.begin(), state.bodyX.begin() + static_cast<long>(tail),
                     state.bodyX.begin() + static_cast<long>(tail) + 1);
  std::copy_backward(state.bodyY.begin(), state.bodyY.begin() + static_cast<long>(tail),
                     state.bodyY.begin() + static_cast<long>(tail) + 1);
  stepHead(state);
}

void checkSelfCollision(GameState& state) {
  // plain::checkSelfCollision; with AVX2, 16 points a step.
#if TANGLEBURR_AVX2_PATHS
  if (services::processorHasAvx2()) {
    if (anyAt(state.bodyX.data(), state.bodyY.data(), tableIndex(state.tailIndex), state.bodyX[0],
              state.bodyY[0])) {
      state.alive = 0;
    }
    return;
  }
#endif
  plain::checkSelfCollision(state);
}

void plain::checkSelfCollision(GameState& state) {
  const std::size_t tail = tableIndex(state.tailIndex);
  const float headX = state.bodyX[0];
  const float headY = state.bodyY[0];
  int hits = 0;  // gathered without a branch, so that the loop vectorises
  for (std::size_t i = 1; i <= tail; ++i) {
    hits |= static_cast<int>(headX == state.bodyX[i]) & static_cast<int>(headY == state.bodyY[i]);
  }
  if (hits != 0) {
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

void plain::checkFood(GameState& state, Services& services) {
  if (inBox(state.bodyX[0], state.bodyY[0], state.foodX, state.foodY)) {
    plain::eraseSpriteArea(services, state.foodX, state.foodY);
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
