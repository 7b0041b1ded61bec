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
  bool pollingLatch = false;  // inside a loop of LatchRead::polling reads
};

// True for the keys that add no keystroke to the buffer: Shift, Ctrl, Alt, the lock keys and
// the Windows keys.
bool isModifierKey(std::uint8_t pressCode, bool extended);

// One byte from the keyboard: into the latch, into the buffer as a keystroke when it is the
// press of a key that stands for one, and a press clears the waiting flag.
void deliverKeyByte(KeyboardState& keyboard, std::uint8_t byte);

enum class LatchRead {
  tick,     // a tick's read: every byte that has arrived is delivered first
  polling,  // one read of a loop that polls the latch: the first returns the latch as it
            // stands, each later one waits for the next byte, so that none is missed
};

int readScanCode(Services& services, LatchRead read = LatchRead::tick);
std::optional<Keystroke> takeBufferedKey(Services& services);
void waitForKey(Services& services);
[[noreturn]] void endProgram(Services& services);

}  // namespace tangleburr::services
