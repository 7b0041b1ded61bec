#pragma once
// The window's keyboard: SDL key events, by the key's physical position, turned by the input map
// (live_host/input_map.h) into the set-1 bytes a PC keyboard sends and passed on, a key event
// at a time. The keys held down are kept track of, so that a key still held when the window
// loses the focus is released, and so that the host's own keys (by default Alt+Enter, F11, F1,
// F5, F12, Print Screen, Ctrl+- and Ctrl+=) and their repeats and releases never reach the game.
// (Alt and Ctrl themselves do, as on the PC.) A key held down before Ctrl or Alt stays the
// game's: a chord is made by pressing the key with the modifier held.
//
// While the game stands still (the Pause key, the window left, the help), a key press would end
// that, so a Ctrl press waits: a pace key that follows while it is held makes it the host's (the
// game never sees it, nor its release); any other key event sends it first, as it came.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "live_host/held_keys.h"
#include "live_host/input_map.h"

namespace tangleburr::hosts {

class WindowKeys {
 public:
  using Sink = std::function<void(const std::vector<std::uint8_t>&)>;
  // `map` outlives the object; it may change between two key events.
  WindowKeys(const InputMap& map, Sink sink) : map_(map), sink_(std::move(sink)) {}

  // What the host itself does for a key event.
  using HostAction = hosts::HostAction;

  HostAction handle(const SDL_KeyboardEvent& key);
  // Whether the game stands still now (see above); told before each key event.
  void setStanding(bool standing) { standing_ = standing; }
  // The window lost the keyboard focus: every key still held is released.
  void releaseAll();

 private:
  void send(const std::vector<std::uint8_t>& bytes);
  // Sends the Ctrl press that waits, if one does.
  void sendWaitingCtrl();

  const InputMap& map_;
  Sink sink_;
  HeldKeys keys_;  // by their place in kNamedKeys
  bool standing_ = false;
  std::optional<std::size_t> waitingCtrl_;  // a Ctrl press held back while standing
};

}  // namespace tangleburr::hosts
