#pragma once
// The one seam between the services and the machine underneath. A host is a screen that shows
// the services' pixels, a source of set-1 keyboard bytes, a clock, the tick's pause and standard
// input. A new back end implements this class for the game and app::HostEntry (app/session.h)
// for the session; a new platform defines the declarations of src/platform (README.md there).

#include <cstdint>
#include <functional>
#include <optional>

namespace tangleburr::services {

struct Rgb6 {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// A 6-bit colour register component v as the 8-bit value (v * 255 + 31) / 63, rounded down: how
// every host shows the palette and how the screenshot stores it.
inline std::uint8_t eightBitComponent(std::uint8_t sixBit) {
  return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

// The live screen: 64000 colour indices and the 256 palette entries, owned by the display
// service. A host reads them whenever it shows a frame; nothing tells it that they changed.
struct ScreenView {
  const std::uint8_t* pixels;
  const Rgb6* palette;
};

class Host {
 public:
  virtual ~Host() = default;

  // Brings up the 320x200 256-colour screen and shows `view` from now on. Throws
  // IllegalFunctionCall, with the reason, when the machine has no such screen.
  virtual void openScreen(ScreenView view) = 0;

  // Called at a tick's latch read: the next keyboard byte that has arrived by now, oldest first,
  // or nothing. Never blocks. A host may end the program here (a demo's last tick).
  virtual std::optional<std::uint8_t> pollKeyByte() = 0;

  // Blocks until the next keyboard byte arrives and returns it; may end the program instead
  // (a demo without further events, a closed window).
  virtual std::uint8_t waitKeyByte() = 0;

  // Receives a keyboard byte during the pause; returns false to have the host keep the bytes that
  // arrive after it for the next latch read or wait.
  using KeyDelivery = std::function<bool(std::uint8_t)>;

  // The pause at the end of every tick: how long it takes is the host's pace. Keyboard bytes that
  // arrive meanwhile go to `deliver` at once, in order, until it returns false.
  virtual void pause(const KeyDelivery& deliver) = 0;

  // The time of day in seconds since midnight (see secondsSinceMidnight), read once per run.
  virtual float timeOfDay() = 0;

  // True when standard input was redirected at program start (a file, a pipe, a socket).
  virtual bool standardInputRedirected() = 0;
  // The next byte of a redirected standard input; nothing at its end. May block.
  virtual std::optional<std::uint8_t> readStandardInputByte() = 0;
};

}  // namespace tangleburr::services
