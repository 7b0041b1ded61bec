#include "services/keyboard.h"

#include "services/services.h"

namespace tangleburr::services {

bool isModifierKey(std::uint8_t pressCode, bool extended) {
  switch (pressCode) {
    case 29:  // Ctrl (left; right after the prefix)
    case 56:  // Alt (left; AltGr after the prefix)
    case 42:  // left Shift (also the cursor block's fake shift after the prefix)
    case 54:  // right Shift
      return true;
    case 58:  // Caps Lock
    case 69:  // Num Lock
    case 70:  // Scroll Lock
      return !extended;
    case 91:  // left Windows key
    case 92:  // right Windows key
      return extended;
    default:
      return false;
  }
}

void deliverKeyByte(KeyboardState& keyboard, std::uint8_t byte) {
  keyboard.latch = byte;
  if (byte == kExtendedPrefix) {
    keyboard.afterPrefix = true;
    return;
  }
  const bool extended = keyboard.afterPrefix;
  keyboard.afterPrefix = false;
  if (byte >= 128) {
    return;  // a release
  }
  keyboard.waitingFlag = false;
  if (isModifierKey(byte, extended) || keyboard.bufferCount == kKeyBufferCapacity) {
    return;  // modifiers add no keystroke; a full buffer drops it, as a PC's does
  }
  const auto slot = (keyboard.bufferStart + keyboard.bufferCount) % kKeyBufferCapacity;
  keyboard.buffer[slot] = static_cast<Keystroke>(extended ? 0xE000 + byte : byte);
  ++keyboard.bufferCount;
}

bool deliverKeyByteInPause(KeyboardState& keyboard, std::uint8_t byte) {
  deliverKeyByte(keyboard, byte);
  return byte != 1;
}

int readScanCode(Services& services) {
  KeyboardState& keyboard = services.keyboard;
  while (const auto byte = services.host.pollKeyByte()) {
    deliverKeyByte(keyboard, *byte);
  }
  return keyboard.latch;
}

int LatchPoller::waitNextScanCode() {
  if (looked_) {
    deliverKeyByte(services_.keyboard, services_.host.waitKeyByte());
  }
  looked_ = true;
  return services_.keyboard.latch;
}

std::optional<Keystroke> takeKeystroke(Services& services) {
  if (services.host.standardInputRedirected()) {
    const auto byte = services.host.readStandardInputByte();
    if (!byte) {
      throw ProgramExit{0, ExitCause::standardInputEnded};
    }
    return *byte;
  }
  KeyboardState& keyboard = services.keyboard;
  if (keyboard.bufferCount == 0) {
    return std::nullopt;
  }
  const Keystroke oldest = keyboard.buffer[keyboard.bufferStart];
  keyboard.bufferStart = (keyboard.bufferStart + 1) % kKeyBufferCapacity;
  --keyboard.bufferCount;
  return oldest;
}

void waitForKey(Services& services) {
  KeyboardState& keyboard = services.keyboard;
  keyboard.waitingFlag = true;
  while (keyboard.waitingFlag) {
    deliverKeyByte(keyboard, services.host.waitKeyByte());
  }
}

void endProgram(Services& /*services*/) {
  // Handing the display and the keyboard back is the host's, when the run unwinds.
  throw ProgramExit{0, ExitCause::escapeInPlay};
}

}  // namespace tangleburr::services
