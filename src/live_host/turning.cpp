/*
 * Turns left and right inputs into the arrow they come to from the snake's current heading.
 * Steering does this on action events and remembers, per input action, the arrow its press became.
 * TurningBytes wraps it for raw key bytes: it reads them into events, sends the turned ones
 * through Steering and passes the others on unchanged. The caller has to supply the heading before
 * a press and call advance as time passes, or a long press never becomes Escape.
 */
#include "live_host/turning.h"

#include <charconv>
#include <utility>

namespace tangleburr::hosts {
namespace {

// The arrows clockwise from up, as the headings count.
constexpr Action kClockwise[4] = {Action::up, Action::right, Action::down, Action::left};

Action quarter(Heading heading, int turns) {
  // Headings count from 1 and the table from 0. The 4 added keeps a left turn from going negative:
  // from up, 0 - 1 + 4 is 3, which is left.
  const int from = static_cast<int>(heading) - 1;
  return kClockwise[(from + turns + 4) % 4];
}

}  // namespace

bool turns(Turning turning, Action action) {
  switch (turning) {
    case Turning::absolute:
      return false;
    case Turning::twoKeys:
      return action == Action::left || action == Action::right;
    case Turning::oneSwitch:
      return action == Action::right;
  }
  return false;
}

std::string_view turningName(Turning turning) {
  switch (turning) {
    case Turning::absolute:
      return "absolute";
    case Turning::twoKeys:
      return "two-keys";
    case Turning::oneSwitch:
      return "one-switch";
  }
  return {};
}

std::optional<Turning> turningNamed(std::string_view name) {
  for (const Turning turning : {Turning::absolute, Turning::twoKeys, Turning::oneSwitch}) {
    if (turningName(turning) == name) {
      return turning;
    }
  }
  return std::nullopt;
}

std::optional<Heading> headingOfTraceLine(std::string_view line) {
  if (line.starts_with("game ")) {
    return Heading::right;
  }
  // "tick", the tick, the scan code, then the direction.
  for (int field = 0; field < 3; ++field) {
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos || (field == 0 && line.substr(0, blank) != "tick")) {
      return std::nullopt;
    }
    line.remove_prefix(blank + 1);
  }
  int direction = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), direction);
  // The number has to end at a blank or at the line's end, so "2x" is refused, as are 0 and 5 by
  // range.
  if (error != std::errc{} || (end != line.data() + line.size() && *end != ' ') || direction < 1 ||
      direction > 4) {
    return std::nullopt;
  }
  return static_cast<Heading>(direction);
}

Action turnedAction(Turning turning, Action action, Heading heading) {
  if (!turns(turning, action)) {
    return action;
  }
  return quarter(heading, action == Action::left ? -1 : 1);
}

std::vector<ActionEvent> Steering::setTurning(Turning turning) {
  // Released under the old mode: once the mode changes, event might pass the input's own release
  // through, and the arrow it became would stay down.
  std::vector<ActionEvent> events = releaseAll();
  turning_ = turning;
  return events;
}

std::vector<ActionEvent> Steering::event(const ActionEvent& event, double now) {
  if (!turns(turning_, event.action)) {
    return {event};
  }
  // The slot belongs to the input action, not to the arrow. In two-keys with the snake heading
  // right, left's slot holds up, and left's release sends up's release even if the heading has
  // changed since.
  std::optional<Action>& held = held_[static_cast<std::size_t>(event.action)];
  // A release with nothing held gives no events, so a release whose press was already ended by
  // releaseAll does not reach the game.
  if (!event.down) {
    switchDownAt_.reset();
    std::vector<ActionEvent> events;
    if (held) {
      events.push_back({*held, false});
      held.reset();
    }
    if (std::exchange(escapeHeld_, false)) {
      events.push_back({Action::escape, false});
    }
    return events;
  }
  if (held) {
    return {{*held, true, true}};  // a repeat, or a second press without a release between
  }
  // The heading is read only here. A repeat returns above, so it neither turns the snake again nor
  // restarts the long press's clock.
  held = turnedAction(turning_, event.action, heading_);
  if (turning_ == Turning::oneSwitch) {
    switchDownAt_ = now;
  }
  return {{*held, true}};
}

std::vector<ActionEvent> Steering::advance(double now) {
  if (!switchDownAt_ || now - *switchDownAt_ < kLongPress) {
    return {};
  }
  // Cleared so that one press brings one Escape; nextDue then has nothing to report until the next
  // first press.
  switchDownAt_.reset();
  if (std::exchange(escapeHeld_, true)) {
    return {};
  }
  return {{Action::escape, true}};
}

std::optional<double> Steering::nextDue() const {
  if (!switchDownAt_) {
    return std::nullopt;
  }
  return *switchDownAt_ + kLongPress;
}

std::vector<ActionEvent> Steering::releaseAll() {
  std::vector<ActionEvent> events;
  for (std::optional<Action>& held : held_) {
    if (held) {
      events.push_back({*held, false});
      held.reset();
    }
  }
  switchDownAt_.reset();
  if (std::exchange(escapeHeld_, false)) {
    events.push_back({Action::escape, false});
  }
  return events;
}

TurningBytes::Bytes TurningBytes::setTurning(Turning turning) {
  return actionBytes(steering_.setTurning(turning));
}

TurningBytes::Bytes TurningBytes::feed(const Bytes& bytes, double now) {
  // Absolute mode bypasses the reader and the steering altogether.
  if (steering_.turning() == Turning::absolute) {
    return bytes;
  }
  Bytes sent;
  for (const std::uint8_t byte : bytes) {
    // Kept until the event is complete, so that a prefix goes on, or is replaced, together with
    // its code.
    pending_.push_back(byte);
    const auto event = reader_.feed(byte);
    if (!event) {
      continue;
    }
    std::optional<Action> arrow;
    if (!event->pause) {
      // The prefix is not looked at, which is why the keypad's 8 and the cursor block's up arrow,
      // both code 72, count alike.
      switch (event->code) {
        case 72:
          arrow = Action::up;
          break;
        case 80:
          arrow = Action::down;
          break;
        case 75:
          arrow = Action::left;
          break;
        case 77:
          arrow = Action::right;
          break;
        default:
          break;
      }
    }
    if (arrow && turns(steering_.turning(), *arrow)) {
      // The reader cannot tell a repeat from a press, so both go in as down; Steering tells them
      // apart by whether the action is already held.
      const Bytes turned = actionBytes(steering_.event({*arrow, event->press}, now));
      sent.insert(sent.end(), turned.begin(), turned.end());
    } else {
      sent.insert(sent.end(), pending_.begin(), pending_.end());
    }
    pending_.clear();
  }
  // A host hands each key event whole: what is left is the rest of the Pause key's sequence.
  sent.insert(sent.end(), pending_.begin(), pending_.end());
  pending_.clear();
  return sent;
}

TurningBytes::Bytes TurningBytes::advance(double now) {
  return actionBytes(steering_.advance(now));
}

}  // namespace tangleburr::hosts
