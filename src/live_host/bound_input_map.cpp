#include "live_host/bound_input_map.h"

#include <algorithm>

namespace tangleburr::hosts {
namespace {

const Bindings& defaultBindings() {
  static const Bindings defaults;
  return defaults;
}

bool actionsByDefault(Action action, std::size_t key) {
  const auto& inputs = defaultBindings().inputs(action);
  return std::find(inputs.begin(), inputs.end(), Input::key(key)) != inputs.end();
}

Binding actionBinding(Action action, std::size_t key) {
  switch (action) {
    case Action::fullscreen:
      return Binding::toAction(HostAction::fullScreen);
    case Action::help:
      return Binding::toAction(HostAction::help);
    case Action::screenshot:
      return Binding::toAction(HostAction::screenshot);
    case Action::clip:
      return Binding::toAction(HostAction::clip);
    case Action::controls:
      return Binding::toAction(HostAction::controls);
    case Action::quit:
      return Binding::toAction(HostAction::quit);
    default: {  // the game's actions and Pause: a key's bytes
      const auto own = actionKey(action);
      return Binding::toKey(actionsByDefault(action, key) || !own ? key : *own);
    }
  }
}

// A controller's input as the map has it for `action`: the key's bytes of a game's action (or
// Pause), or the host's action.
Binding controllerBinding(Action action) {
  switch (action) {
    case Action::fullscreen:
    case Action::help:
    case Action::screenshot:
    case Action::clip:
    case Action::controls:
    case Action::quit:
      return actionBinding(action, 0);
    default:
      return Binding::toKey(*actionKey(action));
  }
}

// The controller's entries as `bindings` bind them: a default input given up does nothing, one
// that its action had by default does as `base` has it where that is of the action's kind (a
// key's bytes, a host action), any other does the action.
void bindController(const Bindings& bindings, const InputMap& base, InputMap& map) {
  for (const Action action : allActions()) {
    for (const Input input : defaultBindings().inputs(action)) {
      if (input.onController()) {
        map.bindPad(padInputOf(input), Binding());
      }
    }
  }
  for (const Action action : allActions()) {
    const auto& own = defaultBindings().inputs(action);
    for (const Input input : bindings.inputs(action)) {
      if (!input.onController()) {
        continue;
      }
      const bool isOwn = std::find(own.begin(), own.end(), input) != own.end();
      const Binding kept = base.pad(padInputOf(input));
      const Binding bound = controllerBinding(action);
      map.bindPad(padInputOf(input), isOwn && kept.kind() == bound.kind() ? kept : bound);
    }
  }
}

}  // namespace

PadInput padInputOf(Input input) {
  switch (input.kind) {
    case Input::Kind::key:
      return PadInput::other;
    case Input::Kind::button:
      // The buttons are in SDL's order in both.
      static_assert(static_cast<int>(PadInput::touchpad) ==
                    static_cast<int>(ControllerButton::touchpad));
      return input.id < kControllerButtons ? static_cast<PadInput>(input.id) : PadInput::other;
    case Input::Kind::axis:
      switch (static_cast<ControllerAxis>(input.id)) {
        case ControllerAxis::leftX:
          return input.negative ? PadInput::leftStickLeft : PadInput::leftStickRight;
        case ControllerAxis::leftY:
          return input.negative ? PadInput::leftStickUp : PadInput::leftStickDown;
        case ControllerAxis::rightX:
          return input.negative ? PadInput::rightStickLeft : PadInput::rightStickRight;
        case ControllerAxis::rightY:
          return input.negative ? PadInput::rightStickUp : PadInput::rightStickDown;
        case ControllerAxis::leftTrigger:
          return PadInput::leftTrigger;
        case ControllerAxis::rightTrigger:
          return PadInput::rightTrigger;
      }
  }
  return PadInput::other;
}

InputMap boundInputMap(const Bindings& bindings, InputMap base) {
  const InputMap host = base;
  bindController(bindings, host, base);
  for (std::size_t key = 0; key < InputMap::kKeys; ++key) {
    const KeyRoute route = bindings.routeOfKey(key);
    if (route.kind == KeyRoute::Kind::silent) {
      base.bindKey(key, Chord::plain, Binding{});
    } else if (route.kind == KeyRoute::Kind::action) {
      base.bindKey(key, Chord::plain, actionBinding(route.action, key));
    }
  }
  return base;
}

std::optional<Action> gameActionSentBy(std::size_t key) {
  for (const Action action : allActions()) {
    if (reachesLatch(action) && (actionKey(action) == key || actionsByDefault(action, key))) {
      return action;
    }
  }
  return std::nullopt;
}

}  // namespace tangleburr::hosts
