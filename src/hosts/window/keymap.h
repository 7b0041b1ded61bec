#pragma once
// Keys by their physical position (SDL scancodes) as the bytes a PC keyboard sends for them in
// scan code set 1 (live_host/set_one_keys.h): SDL's scancodes mapped to the standard names of
// the key positions.

#include <SDL_scancode.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

// The place of the key in kNamedKeys; nothing for a scancode that no standard PC keyboard has.
std::optional<std::size_t> keyIndex(SDL_Scancode scancode);

// The places in kNamedKeys of the keys that SDL has, in the order of their scancodes.
std::span<const std::size_t> keysInScancodeOrder();

// The key's set-1 code; nothing for a scancode that no standard PC keyboard has.
std::optional<SetOneKey> setOneKey(SDL_Scancode scancode);

// The bytes one key event sends, oldest first; empty for a key without a code. With Ctrl held,
// Pause is Break. Print Screen and Pause send their longer sequences.
std::vector<std::uint8_t> keyEventBytes(SDL_Scancode scancode, KeyMotion motion, bool ctrlHeld);

}  // namespace tangleburr::hosts
