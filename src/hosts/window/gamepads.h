#pragma once
// The game controllers on SDL: opened as they are plugged in (those present at the start
// included), closed as they are pulled out, each turned into keyboard bytes of set 1 by its own
// GamepadKeys (live_host/gamepad.h) by the host's input map.

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <cstdint>
#include <map>
#include <vector>

#include "live_host/gamepad.h"

namespace tangleburr::hosts {

class Gamepads {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Starts SDL's game controller support; without it (no joystick support in this SDL) the
  // object does nothing. The controllers present now arrive as events.
  // `map` outlives the object.
  explicit Gamepads(const InputMap& map);
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // When `event` concerns a controller: handles it, appends the bytes it sends and returns true.
  bool handle(const SDL_Event& event, Bytes& bytes);
  // The host actions that controllers' inputs gave since the last call, oldest first.
  std::vector<HostAction> takeActions();
  // Everything held on any controller comes up, as when the window loses the focus.
  void releaseAll(Bytes& bytes);

  std::size_t count() const { return pads_.size(); }

 private:
  struct Pad {
    SDL_GameController* controller;
    GamepadKeys keys;
  };
  void takeActions(GamepadKeys& keys);

  const InputMap& map_;
  std::map<SDL_JoystickID, Pad> pads_;
  std::vector<HostAction> actions_;
  bool started_ = false;
};

}  // namespace tangleburr::hosts
