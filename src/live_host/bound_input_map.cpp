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

}  // namespace

InputMap boundInputMap(const Bindings& bindings, InputMap base) {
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
