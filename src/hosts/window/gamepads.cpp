/*
 * Turns SDL's controller events into keyboard bytes and host actions. handle() finds the pad by
 * its joystick instance id, translates SDL's button or axis number into the program's own and
 * passes it to that pad's GamepadKeys, whose bytes are appended to the caller's vector. Host
 * actions gather in actions_ until the public takeActions() collects them. A pad enters the map by
 * its added event and leaves it by its removed event or the destructor, both of which close its
 * SDL handle.
 */
#include "hosts/window/gamepads.h"

#include <SDL.h>

namespace tangleburr::hosts {
namespace {

// A button without a case here still goes to GamepadKeys, as other, rather than being dropped.
PadButton padButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::north;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::back;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::dpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::dpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::dpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::dpadRight;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return PadButton::guide;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButton::leftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButton::rightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButton::leftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButton::rightShoulder;
    case SDL_CONTROLLER_BUTTON_MISC1:
      return PadButton::misc1;
    case SDL_CONTROLLER_BUTTON_PADDLE1:
      return PadButton::paddle1;
    case SDL_CONTROLLER_BUTTON_PADDLE2:
      return PadButton::paddle2;
    case SDL_CONTROLLER_BUTTON_PADDLE3:
      return PadButton::paddle3;
    case SDL_CONTROLLER_BUTTON_PADDLE4:
      return PadButton::paddle4;
    case SDL_CONTROLLER_BUTTON_TOUCHPAD:
      return PadButton::touchpad;
    default:
      return PadButton::other;
  }
}

PadAxis padAxis(Uint8 axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return PadAxis::leftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return PadAxis::leftY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return PadAxis::rightX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return PadAxis::rightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return PadAxis::leftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return PadAxis::rightTrigger;
    default:
      return PadAxis::other;
  }
}

void append(Gamepads::Bytes& bytes, const Gamepads::Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}

}  // namespace

Gamepads::Gamepads(const InputMap& map) : map_(map) {
  // SDL returns 0 for success. The result is kept because SDL counts the starts of a subsystem, so
  // the destructor may only undo one that succeeded.
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
  // The controllers are closed first, while the subsystem that their handles belong to is still
  // running.
  for (auto& [id, pad] : pads_) {
    SDL_GameControllerClose(pad.controller);
  }
  if (started_) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
}

// True also comes back for a controller event whose pad is not open, so false means only that the
// event is of another kind. Bytes already in the vector stay.
bool Gamepads::handle(const SDL_Event& event, Bytes& bytes) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (controller != nullptr) {
        // In an added event, which is a device index; the later events carry the instance id. The
        // map is therefore keyed by the id read from the opened controller.
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (!pads_.emplace(id, Pad{controller, GamepadKeys(map_)}).second) {
          SDL_GameControllerClose(controller);  // already open: SDL counts the second open
        }
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      const auto pad = pads_.find(event.cdevice.which);
      if (pad != pads_.end()) {
        // The releases are taken before the pad is erased, since what it holds is known only to
        // its GamepadKeys; without them those keys would stay down for the game.
        append(bytes, pad->second.keys.releaseAll());
        SDL_GameControllerClose(pad->second.controller);
        pads_.erase(pad);
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto pad = pads_.find(event.cbutton.which);
      if (pad != pads_.end()) {
        append(bytes, pad->second.keys.button(padButton(event.cbutton.button),
                                              event.type == SDL_CONTROLLERBUTTONDOWN));
        takeActions(pad->second.keys);
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto pad = pads_.find(event.caxis.which);
      if (pad != pads_.end()) {
        append(bytes, pad->second.keys.axis(padAxis(event.caxis.axis), event.caxis.value));
        takeActions(pad->second.keys);
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

void Gamepads::takeActions(GamepadKeys& keys) {
  for (const HostAction action : keys.takeActions()) {
    actions_.push_back(action);
  }
}

std::vector<HostAction> Gamepads::takeActions() {
  std::vector<HostAction> actions;
  // The swap leaves actions_ empty, so each action is handed out once.
  actions.swap(actions_);
  return actions;
}

void Gamepads::releaseAll(Bytes& bytes) {
  for (auto& [id, pad] : pads_) {
    append(bytes, pad.keys.releaseAll());
  }
}

}  // namespace tangleburr::hosts
