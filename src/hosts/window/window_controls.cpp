// The window's controls: the player's bindings and turning, the Controls screen over the
// picture, and the arrows' bytes turned on their way to the latch.

#include "hosts/window/sdl_desktop_host.h"

namespace tangleburr::hosts::sdl_window {

void SdlDesktopHost::setUpControls() {
  Bindings bindings;
  if (const auto fault = applyBindings(bindings, remembered_.bindings, KeyNaming::window)) {
    note()("the remembered bindings are not used (" + *fault + "); the defaults are");
    bindings = Bindings();
  }
  if (const auto fault = applyBindings(bindings, settings_.play.bindings, KeyNaming::window)) {
    note()("--bind goes over the defaults: with the remembered bindings " + *fault);
    bindings = Bindings();
    static_cast<void>(applyBindings(bindings, settings_.play.bindings, KeyNaming::window));
  }
  const auto given = settings_.play.turning ? turningNamed(*settings_.play.turning) : std::nullopt;
  useControls(bindings, given.value_or(remembered_.turning.value_or(Turning::absolute)));
}

void SdlDesktopHost::useControls(const Bindings& bindings, Turning turning) {
  bindings_ = bindings;
  inputs_ = boundInputMap(bindings_, InputMap::window());
  // The window's viewer reads its clip key's bytes, and in live play C goes to the game as ever.
  const Input clipKey = Input::key(namedKeyIndex("KeyC"));
  if (bindings_.actionOf(clipKey) == Action::clip) {
    inputs_.bindKey(clipKey.id, Chord::plain, Binding::toKey(clipKey.id));
  }
  keyEvent(turning_.setTurning(settings_.watching ? Turning::absolute : turning));
}

void SdlDesktopHost::openControls() {
  if (controls_ || settings_.watching) {
    return;
  }
  // What is held comes up, as when the window is left: the screen takes every press.
  keyboard_.releaseAll();
  std::vector<std::uint8_t> bytes;
  if (gamepads_) {
    gamepads_->releaseAll(bytes);
  }
  keyEvent(bytes);
  std::fill(std::begin(screenAxes_), std::end(screenAxes_), 0);
  controls_.emplace(bindings_, turning_.turning(), KeyNaming::window);
  helpShown_ = false;
  hintUntil_.reset();
  updateOverlay();
}

bool SdlDesktopHost::controlsInput(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.repeat == 0) {
        if (const auto index = keyIndex(event.key.keysym.scancode)) {
          controlsPress(Input::key(*index));
        }
      }
      return true;
    case SDL_KEYUP:
    case SDL_CONTROLLERBUTTONUP:
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
      if (event.cbutton.button < kControllerButtons) {
        controlsPress(Input::button(static_cast<ControllerButton>(event.cbutton.button)));
      }
      return true;
    case SDL_CONTROLLERAXISMOTION: {
      const int axis = event.caxis.axis;
      if (axis >= static_cast<int>(kControllerAxes)) {
        return true;
      }
      // A push past the stick's dead zone is a press, once until it comes back.
      const int value = event.caxis.value;
      const int way = value >= GamepadKeys::kStickEnter    ? 1
                      : value <= -GamepadKeys::kStickEnter ? -1
                                                           : 0;
      const int held = screenAxes_[axis];
      if (held != 0 &&
          (held > 0 ? value < GamepadKeys::kStickLeave : value > -GamepadKeys::kStickLeave)) {
        screenAxes_[axis] = 0;
      }
      if (way != 0 && screenAxes_[axis] == 0) {
        screenAxes_[axis] = way;
        const auto which = static_cast<ControllerAxis>(axis);
        const bool trigger =
            which == ControllerAxis::leftTrigger || which == ControllerAxis::rightTrigger;
        if (!trigger || way > 0) {
          controlsPress(Input::axis(which, way < 0));
        }
      }
      return true;
    }
    default:
      return false;
  }
}

void SdlDesktopHost::controlsPress(Input input) {
  const ControlsScreen::Outcome outcome = controls_->press(input, nowMs());
  if (outcome == ControlsScreen::Outcome::done) {
    const bool changed =
        controls_->bindings() != bindings_ || controls_->turning() != turning_.turning();
    controlsChanged_ = controlsChanged_ || changed;
    useControls(controls_->bindings(), controls_->turning());
  }
  if (outcome != ControlsScreen::Outcome::open) {
    controls_.reset();
  }
  updateOverlay();
}

void SdlDesktopHost::timedInputs() {
  const double now = nowMs();
  if (controls_) {
    const bool waited = controls_->waitingForInput();
    controls_->advance(now);
    if (waited != controls_->waitingForInput()) {
      updateOverlay();
    }
  }
  for (const std::uint8_t byte : turning_.advance(now)) {
    keyEvent({byte});  // one-switch's Escape, a byte at a time as a key sends it
  }
}

void SdlDesktopHost::steered(const std::vector<std::uint8_t>& bytes) {
  const std::vector<std::uint8_t> turned = turning_.feed(bytes, nowMs());
  if (!turned.empty()) {
    keys_.arrive(turned);
  }
}

}  // namespace tangleburr::hosts::sdl_window
