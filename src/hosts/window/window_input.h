#pragma once
// The window's keyboard: SDL key events, by the key's physical position (keymap.h), fed to the
// live host's keyboard (live_host/live_keys.h), which turns them by the input map into the
// set-1 bytes a PC keyboard sends and the host's own keys (by default Alt+Enter, F11, F1, F5,
// F12, Print Screen, Ctrl+- and Ctrl+=); the bytes are passed on a key event at a time. (Alt and
// Ctrl themselves reach the game, as on the PC.)
//
// While the game stands still (the Pause key, the window left, the help), a key press would end
// that, so a Ctrl press waits: a pace key that follows while it is held makes it the host's (the
// game never sees it, nor its release); the next key event for the game sends it first, as it
// came.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "live_host/input_map.h"
#include "live_host/live_keys.h"

namespace tangleburr::hosts {

class WindowKeys {
 public:
  using Sink = std::function<void(const std::vector<std::uint8_t>&)>;
  // `map` outlives the object; it may change between two key events.
  WindowKeys(const InputMap& map, Sink sink) : sink_(std::move(sink)), keys_(map) {}

  // What the host itself does for a key event.
  using HostAction = hosts::HostAction;

  HostAction handle(const SDL_KeyboardEvent& key);
  // Whether the game stands still now (see above); told before each key event.
  void setStanding(bool standing) { standing_ = standing; }
  // The window lost the keyboard focus: every key still held is released, in the order of
  // SDL's scancodes, after the Ctrl press that waits.
  void releaseAll();

 private:
  void send(const std::vector<SentKey>& sent);

  Sink sink_;
  LiveKeys keys_;
  bool standing_ = false;
};

}  // namespace tangleburr::hosts
