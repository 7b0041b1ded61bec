#include "records/trace.h"

#include <cstdio>

#include "records/crc32.h"

namespace tangleburr::records {
namespace {

void appendNumber(std::string& line, float value) {
  line += ' ';
  line += std::to_string(static_cast<long>(value));
}

}  // namespace

std::uint32_t screenCrc(const services::DisplayState& display) {
  return crc32(display.screenPixels.data(), display.screenPixels.size());
}

std::string formatGameLine(int game, const game::GameState& state) {
  std::string line = "game " + std::to_string(game);
  appendNumber(line, state.foodX);
  appendNumber(line, state.foodY);
  for (std::size_t i = 0; i < game::kObstacleCount; ++i) {
    appendNumber(line, state.obstacleX[i]);
    appendNumber(line, state.obstacleY[i]);
  }
  line += '\n';
  return line;
}

TickRecord tickRecordOf(std::uint32_t tick, const game::GameState& state) {
  const auto whole = [](float value) { return static_cast<int>(value); };
  return {tick,
          whole(state.scanCode),
          whole(state.direction),
          whole(state.bodyX[0]),
          whole(state.bodyY[0]),
          whole(state.tailIndex),
          whole(state.score),
          whole(state.alive),
          whole(state.foodX),
          whole(state.foodY)};
}

std::string formatTickLine(std::uint32_t tick, const game::GameState& state, std::uint32_t crc) {
  std::string line = "tick " + std::to_string(tick);
  for (const float value : {state.scanCode, state.direction, state.bodyX[0], state.bodyY[0],
                            state.tailIndex, state.score, state.alive, state.foodX, state.foodY}) {
    appendNumber(line, value);
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, " %08x\n", crc);
  line += hex;
  return line;
}

void TraceWriter::gameStarted(const game::GameState& state) {
  sink_(formatGameLine(++games_, state));
}

void TraceWriter::tickCompleted(const game::GameState& state,
                                const services::DisplayState& display) {
  sink_(formatTickLine(++ticks_, state, screenCrc(display)));
}

}  // namespace tangleburr::records
