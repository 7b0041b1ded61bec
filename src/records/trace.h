#pragma once
// The trace: one line per game start and per completed tick.

#include <cstdint>
#include <string>

#include "game/game.h"
#include "records/output_file.h"

namespace tangleburr::records {

// CRC-32 (zlib's and PNG's) of the 64000 screen bytes.
std::uint32_t screenCrc(const services::DisplayState& display);

std::string formatGameLine(int game, const game::GameState& state);
std::string formatTickLine(std::uint32_t tick, const game::GameState& state, std::uint32_t crc);

class TraceWriter final : public game::GameObserver {
 public:
  explicit TraceWriter(OutputFile& output) : output_(output) {}

  void gameStarted(const game::GameState& state) override;
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override;

 private:
  OutputFile& output_;
  int games_ = 0;
  std::uint32_t ticks_ = 0;
};

}  // namespace tangleburr::records
