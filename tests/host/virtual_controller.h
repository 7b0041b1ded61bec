#pragma once
// A virtual game controller for tests, through SDL's virtual joystick: every standard button and
// axis, no hardware needed. SDL's joystick and game controller parts must be started.

#include <SDL.h>

namespace tangleburr::host_test {

// Attaches a virtual controller and returns its device index, or -1 (SDL_GetError says why).
inline int attachVirtualController() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "virtual pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

}  // namespace tangleburr::host_test
