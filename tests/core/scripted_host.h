#pragma once
// A host for the core tests: the test scripts the keyboard bytes, the clock and standard input,
// and reads back what the services asked of the machine.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "services/services.h"

namespace tangleburr::coretest {

class ScriptedHost final : public services::Host {
 public:
  // Bytes that have arrived: each latch read of a tick takes all of them, a wait the oldest.
  std::deque<std::uint8_t> arrived;
  // Bytes typed later: a wait takes the oldest when nothing has arrived. With none left a wait
  // ends the run, as a demo without further events does.
  std::deque<std::uint8_t> typed;
  // Bytes that arrive during the next pause; what the services refuse goes to `arrived`.
  std::vector<std::uint8_t> nextPauseBytes;
  // Called at the start of every pause and of every wait, to let a test look at the screen.
  std::function<void()> onPause;
  std::function<void()> onWait;

  int screensOpened = 0;
  services::ScreenView openedView{nullptr, nullptr};
  int pauses = 0;
  int waits = 0;
  std::vector<bool> pauseAnswers;  // what the services answered to each byte of a pause
  bool offersGraphics = true;      // false: a machine without the 320x200 256-colour screen
  float clock = 0;
  bool redirected = false;
  std::deque<std::uint8_t> standardInput;

  void openScreen(services::ScreenView view) override {
    if (!offersGraphics) {
      throw services::IllegalFunctionCall("no 320x200 256-colour screen");
    }
    ++screensOpened;
    openedView = view;
  }

  std::optional<std::uint8_t> pollKeyByte() override {
    if (arrived.empty()) {
      return std::nullopt;
    }
    const std::uint8_t byte = arrived.front();
    arrived.pop_front();
    return byte;
  }

  std::uint8_t waitKeyByte() override {
    ++waits;
    if (onWait) {
      onWait();
    }
    auto& source = arrived.empty() ? typed : arrived;
    if (source.empty()) {
      throw services::ProgramExit{0, services::ExitCause::demoEnded};
    }
    const std::uint8_t byte = source.front();
    source.pop_front();
    return byte;
  }

  void pause(const KeyDelivery& deliver) override {
    ++pauses;
    if (onPause) {
      onPause();
    }
    const std::vector<std::uint8_t> bytes = std::move(nextPauseBytes);
    nextPauseBytes.clear();
    std::size_t next = 0;
    while (next < bytes.size()) {
      const bool accepted = deliver(bytes[next++]);
      pauseAnswers.push_back(accepted);
      if (!accepted) {
        break;
      }
    }
    arrived.insert(arrived.begin(), bytes.begin() + static_cast<long>(next), bytes.end());
  }

  float timeOfDay() override { return clock; }
  bool standardInputRedirected() override { return redirected; }
  std::optional<std::uint8_t> readStandardInputByte() override {
    if (standardInput.empty()) {
      return std::nullopt;
    }
    const std::uint8_t byte = standardInput.front();
    standardInput.pop_front();
    return byte;
  }
};

// The random generator (services/clock_random.h), written out on its own so that the tests do
// not reuse the code under test: state' = (state * 16598013 + 12820163) mod 2^24.
inline std::uint32_t nextRandomState(std::uint32_t state) {
  return static_cast<std::uint32_t>((std::uint64_t{state} * 16598013U + 12820163U) % (1U << 24));
}

// The state whose successor is `target`: the generator's step run backwards, with the inverse of
// the multiplier modulo 2^24 found by Newton's iteration.
inline std::uint32_t stateBefore(std::uint32_t target) {
  const std::uint32_t multiplier = 16598013U;
  std::uint32_t inverse = multiplier;
  for (int i = 0; i < 5; ++i) {
    inverse *= 2U - multiplier * inverse;
  }
  return ((target - 12820163U) * inverse) & 0xFFFFFFU;
}

// floor(r * positions) + 31 for r = state / 2^24, in integers.
inline float cornerOf(std::uint32_t state, std::uint32_t positions) {
  return static_cast<float>((std::uint64_t{state} * positions) >> 24) + 31;
}

inline std::uint8_t pixelAt(const services::DisplayState& display, int x, int y) {
  return display.screenPixels[static_cast<std::size_t>(y * services::kScreenWidth + x)];
}

inline void setPixelAt(services::DisplayState& display, int x, int y, std::uint8_t colour) {
  display.screenPixels[static_cast<std::size_t>(y * services::kScreenWidth + x)] = colour;
}

// True when text cell (row, column) shows `character` in `colour` on black, all 64 pixels.
inline bool cellShows(const services::DisplayState& display, int row, int column, char character,
                      int colour) {
  const auto code = static_cast<std::size_t>(static_cast<unsigned char>(character));
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t bits = services::characterFont[code * 8 + static_cast<std::size_t>(i)];
    for (int j = 0; j < 8; ++j) {
      const int expected = (bits & (0x80 >> j)) != 0 ? colour : 0;
      if (pixelAt(display, 8 * (column - 1) + j, 8 * (row - 1) + i) != expected) {
        return false;
      }
    }
  }
  return true;
}

// True when `text` stands in the cells from (row, column) on.
inline bool textShows(const services::DisplayState& display, int row, int column,
                      std::string_view text, int colour) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (!cellShows(display, row, column + static_cast<int>(k), text[k], colour)) {
      return false;
    }
  }
  return true;
}

// A host, a display in the graphics mode and the services over them.
struct ServicesFixture {
  ScriptedHost host;
  services::DisplayState display;
  services::Services services{host, display};

  ServicesFixture() { services::setScreenMode(services, services::kGraphicsMode); }
};

}  // namespace tangleburr::coretest
