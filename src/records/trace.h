#pragma once
// The trace: one line per game start and per completed tick.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "game/game_cycle.h"

namespace tangleburr::records {

// CRC-32 (zlib's and PNG's) of the 64000 screen bytes.
std::uint32_t screenCrc(const services::DisplayState& display);

std::string formatGameLine(int game, const game::GameState& state);

// A tick line's fields as numbers, all but the screen's CRC (which takes the whole screen).
struct TickRecord {
  std::uint32_t tick = 0;
  int scanCode = 0;
  int direction = 0;
  int headX = 0;
  int headY = 0;
  int tailIndex = 0;
  int score = 0;
  int alive = 0;
  int foodX = 0;
  int foodY = 0;
  bool operator==(const TickRecord&) const = default;
};
TickRecord tickRecordOf(std::uint32_t tick, const game::GameState& state);
std::string formatTickLine(std::uint32_t tick, const game::GameState& state, std::uint32_t crc);

// Writes the trace of a run, line by line, to any sink: a file, a string, a page.
class TraceWriter final : public game::GameObserver {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit TraceWriter(Sink sink) : sink_(std::move(sink)) {}
  // Appends the lines to `text`.
  explicit TraceWriter(std::string& text)
      : sink_([&text](std::string_view line) { text += line; }) {}

  // Goes on counting from a run's state after `ticks` ticks and `games` games (a run taken over).
  void goOnAfter(std::uint32_t ticks, int games) {
    ticks_ = ticks;
    games_ = games;
  }

  void gameStarted(const game::GameState& state) override;
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override;

 private:
  Sink sink_;
  int games_ = 0;
  std::uint32_t ticks_ = 0;
};

}  // namespace tangleburr::records
