#pragma once
// Keys by their physical position (SDL scancodes) as the bytes a PC keyboard sends for them in
// scan code set 1: the press code on a press and on every automatic repeat, the press code plus
// 128 on a release, the prefix 224 ahead of each code of the extended keys.

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tangleburr::hosts {

struct SetOneKey {
  std::uint8_t code;  // the press code
  bool extended;      // sent after the prefix 224
};

// The key's set-1 code; nothing for a scancode that no standard PC keyboard has.
std::optional<SetOneKey> setOneKey(SDL_Scancode scancode);

enum class KeyMotion { press, repeat, release };

// The bytes one key event sends, oldest first; empty for a key without a code. With Ctrl held,
// Pause is Break. Print Screen and Pause send their longer sequences.
std::vector<std::uint8_t> keyEventBytes(SDL_Scancode scancode, KeyMotion motion, bool ctrlHeld);

}  // namespace tangleburr::hosts
