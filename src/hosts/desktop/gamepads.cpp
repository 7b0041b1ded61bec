#include "hosts/desktop/gamepads.h"

#include <SDL.h>

namespace tangleburr::hosts {
namespace {

// SDL's buttons and axes are in the model's order (hosts/common/bindings.h); nothing for those
// that a newer SDL adds.
std::optional<PadButton> padButton(Uint8 button) {
  static_assert(SDL_CONTROLLER_BUTTON_A == 0 && SDL_CONTROLLER_BUTTON_DPAD_UP == 11 &&
                SDL_CONTROLLER_BUTTON_TOUCHPAD == 20);
  if (button >= kPadButtons) {
    return std::nullopt;
  }
  return static_cast<PadButton>(button);
}

std::optional<PadAxis> padAxis(Uint8 axis) {
  static_assert(SDL_CONTROLLER_AXIS_LEFTX == 0 && SDL_CONTROLLER_AXIS_TRIGGERRIGHT == 5);
  if (axis >= kPadAxes) {
    return std::nullopt;
  }
  return static_cast<PadAxis>(axis);
}

void append(Gamepads::Events& events, const Gamepads::Events& more) {
  events.insert(events.end(), more.begin(), more.end());
}

}  // namespace

Gamepads::Gamepads(const Bindings* bindings) : bindings_(bindings) {
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
  for (auto& [id, pad] : pads_) {
    SDL_GameControllerClose(pad.controller);
  }
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
}

bool Gamepads::handle(const SDL_Event& event, Events& events) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (controller != nullptr) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (!pads_.emplace(id, Pad{controller, GamepadKeys(bindings_)}).second) {
          SDL_GameControllerClose(controller);  // already open: SDL counts the second open
        }
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto pad = pads_.find(event.cdevice.which);
      if (pad != pads_.end()) {
        append(events, pad->second.keys.releaseAll());
        SDL_GameControllerClose(pad->second.controller);
        pads_.erase(pad);
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto pad = pads_.find(event.cbutton.which);
      const auto button = padButton(event.cbutton.button);
      if (pad != pads_.end() && button) {
        append(events, pad->second.keys.button(*button, event.type == SDL_CONTROLLERBUTTONDOWN));
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto pad = pads_.find(event.caxis.which);
      const auto axis = padAxis(event.caxis.axis);
      if (pad != pads_.end() && axis) {
        append(events, pad->second.keys.axis(*axis, event.caxis.value));
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

void Gamepads::releaseAll(Events& events) {
  for (auto& [id, pad] : pads_) {
    append(events, pad.keys.releaseAll());
  }
}

}  // namespace tangleburr::hosts
