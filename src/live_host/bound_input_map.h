#pragma once
// The input map (input_map.h) that the player's bindings (bindings.h) make for the keyboard: a key
// bound to one of the game's actions, or to Pause, sends the bytes of the action's own key, or
// its own where the action is its by default (the keypad's 8 sends 72 for up, as it always did,
// so that a player who binds nothing sends what the keys always sent); a key bound to a host
// action is the host's; a key that was an action's by default and is bound to nothing sends
// nothing; every other key is as the host's own map has it. A controller's inputs likewise.
// Needs no platform.

#include <cstddef>
#include <optional>

#include "live_host/bindings.h"
#include "live_host/input_map.h"

namespace tangleburr::hosts {

// The keys and the controller's inputs of `base` (InputMap::standard() for the page, window()
// for the window) as `bindings` bind them; its chords stay as they are. A controller's input
// bound anew sends its action's key or does its host action, and one its action had by default
// does as `base` has it.
InputMap boundInputMap(const Bindings& bindings, InputMap base);

// The input map's entry of a controller's input; PadInput::other for a key, or for a button
// that the map has no place for.
PadInput padInputOf(Input input);

// The game's action whose bytes a press of the key at `key` sends under such a map: the action's
// own key, or a key that is the action's by default; nothing for any other key. What the turning
// turns (turning.h).
std::optional<Action> gameActionSentBy(std::size_t key);

}  // namespace tangleburr::hosts
