#pragma once
// Keyboard and program exit: the key latch, the key buffer and the waiting flag, fed with
// set-1 scan code bytes by the host.

#include <array>
#include <cstdint>
#include <optional>

namespace tangleburr::services {

struct Services;

inline constexpr std::size_t kKeyBufferCapacity = 15;
inline constexpr std::uint8_t kExtendedPrefix = 224;

// A keystroke as the key buffer holds it: the key's press code, with 0xE000 added for a key
// that came after the prefix byte.
using Keystroke = std::uint16_t;

struct KeyboardState {
  std::uint8_t latch = 0;
  std::array<Keystroke, kKeyBufferCapacity> buffer{};
  std::size_t bufferStart = 0;
  std::size_t bufferCount = 0;
  bool waitingFlag = false;
  bool afterPrefix = false;
};

// True for the keys that add no keystroke to the buffer: Shift, Ctrl, Alt, the lock keys and
// the Windows keys.
bool isModifierKey(std::uint8_t pressCode, bool extended);

// One byte from the keyboard: into the latch, into the buffer as a keystroke when it is the
// press of a key that stands for one, and a press clears the waiting flag.
void deliverKeyByte(KeyboardState& keyboard, std::uint8_t byte);

// A byte that arrives during the tick's pause: delivered at once, as on a PC, so that the next
// tick reads the latest. False after the press of Escape: the bytes after it wait for the next
// read. Should that tick have been the game's last, the wait that follows then takes them one at
// a time and sees that press, as a replay of the run would.
bool deliverKeyByteInPause(KeyboardState& keyboard, std::uint8_t byte);

// A tick's read: every byte that has arrived is delivered first, then the latch is returned.
int readScanCode(Services& services);
// The oldest pending keystroke, now taken from the buffer, or nothing; with standard input
// redirected, its next byte instead, and its end ends the program.
[[nodiscard]] std::optional<Keystroke> takeKeystroke(Services& services);
void waitForKey(Services& services);
[[noreturn]] void endProgram(Services& services);

// One loop that polls the latch, as the wait after game over does: its first read returns the
// latch as it stands; each later one waits for the next byte, delivers it and returns the latch,
// so that the loop sees every byte and none is missed, and idles while nothing arrives.
class LatchPoller {
 public:
  explicit LatchPoller(Services& services) : services_(services) {}
  int waitNextScanCode();

 private:
  Services& services_;
  bool looked_ = false;
};

}  // namespace tangleburr::services
