#include "hosts/common/gamepad.h"

#include <algorithm>
#include <cstdlib>

namespace tangleburr::hosts {
namespace {

bool isDirection(Action action) { return action <= Action::right; }

}  // namespace

void GamepadKeys::setHeld(Input input, bool held) {
  const auto at = std::find_if(held_.begin(), held_.end(),
                               [&](const Held& entry) { return entry.input == input; });
  if ((at != held_.end()) == held) {
    return;
  }
  if (held) {
    held_.push_back({input, ++clock_});
  } else {
    held_.erase(at);
  }
}

void GamepadKeys::update(Events& events) {
  static const Bindings kDefaults;
  const Bindings& bindings = bindings_ != nullptr ? *bindings_ : kDefaults;
  std::optional<Action> newest;
  std::uint32_t downAt[kActions]{};
  for (const Held& held : held_) {  // oldest first: the newest direction is the last
    const auto action = bindings.actionOf(held.input);
    if (!action) {
      continue;
    }
    if (isDirection(*action)) {
      newest = action;
    }
    std::uint32_t& at = downAt[static_cast<std::size_t>(*action)];
    at = at == 0 ? held.since : at;
  }
  if (newest != sentDirection_) {
    if (sentDirection_) {
      events.push_back({*sentDirection_, false});
    }
    if (newest) {
      events.push_back({*newest, true});
    }
    sentDirection_ = newest;
  }
  // The other actions, releases in the order that they went down, then a press.
  std::vector<Action> released;
  for (const Action action : allActions()) {
    const auto i = static_cast<std::size_t>(action);
    if (!isDirection(action) && downSince_[i] != 0 && downAt[i] == 0) {
      released.push_back(action);
    }
  }
  std::sort(released.begin(), released.end(), [&](Action a, Action b) {
    return downSince_[static_cast<std::size_t>(a)] < downSince_[static_cast<std::size_t>(b)];
  });
  for (const Action action : released) {
    downSince_[static_cast<std::size_t>(action)] = 0;
    events.push_back({action, false});
  }
  for (const Action action : allActions()) {
    const auto i = static_cast<std::size_t>(action);
    if (!isDirection(action) && downSince_[i] == 0 && downAt[i] != 0) {
      downSince_[i] = downAt[i];
      events.push_back({action, true});
    }
  }
}

std::optional<Input> GamepadKeys::stickInput(PadAxis across, PadAxis vertical, int x, int y,
                                             std::optional<Input> current) {
  const int ax = std::abs(x);
  const int ay = std::abs(y);
  const auto isAxis = [&](PadAxis axis) {
    return current && current->id == static_cast<std::uint8_t>(axis);
  };
  // A direction once taken holds while its own axis stays out of the centre and the other axis
  // does not lead it by a quarter.
  if (isAxis(across) && ax >= kStickLeave && ay * 4 <= ax * 5) {
    return Input::axis(across, x < 0);
  }
  if (isAxis(vertical) && ay >= kStickLeave && ax * 4 <= ay * 5) {
    return Input::axis(vertical, y < 0);
  }
  if (ax < kStickEnter && ay < kStickEnter) {
    return std::nullopt;
  }
  if (ax > ay) {
    return Input::axis(across, x < 0);
  }
  return Input::axis(vertical, y < 0);
}

GamepadKeys::Events GamepadKeys::button(PadButton button, bool down) {
  Events events;
  setHeld(Input::button(button), down);
  update(events);
  return events;
}

GamepadKeys::Events GamepadKeys::axis(PadAxis axis, int value) {
  Events events;
  const auto i = static_cast<std::size_t>(axis);
  if (i >= kPadAxes) {
    return events;
  }
  axes_[i] = value;
  if (axis == PadAxis::leftTrigger || axis == PadAxis::rightTrigger) {
    const Input pressed = Input::axis(axis, false);
    const bool wasHeld = std::any_of(held_.begin(), held_.end(),
                                     [&](const Held& held) { return held.input == pressed; });
    setHeld(pressed, wasHeld ? value >= kStickLeave : value >= kStickEnter);
  } else {
    const bool left = axis == PadAxis::leftX || axis == PadAxis::leftY;
    const PadAxis across = left ? PadAxis::leftX : PadAxis::rightX;
    const PadAxis vertical = left ? PadAxis::leftY : PadAxis::rightY;
    std::optional<Input> current;
    for (const Held& held : held_) {
      if (held.input.kind == Input::Kind::axis &&
          (held.input.id == static_cast<std::uint8_t>(across) ||
           held.input.id == static_cast<std::uint8_t>(vertical))) {
        current = held.input;
      }
    }
    const auto next = stickInput(across, vertical, axes_[static_cast<std::size_t>(across)],
                                 axes_[static_cast<std::size_t>(vertical)], current);
    if (next != current) {
      if (current) {
        setHeld(*current, false);
      }
      if (next) {
        setHeld(*next, true);
      }
    }
  }
  update(events);
  return events;
}

GamepadKeys::Events GamepadKeys::releaseAll() {
  Events events;
  held_.clear();
  std::fill(std::begin(axes_), std::end(axes_), 0);
  update(events);
  return events;
}

}  // namespace tangleburr::hosts
