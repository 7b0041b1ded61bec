/*
 * Turns the button and axis changes of one controller into key press and release bytes, through a
 * map that may change between calls. Changes pass through set, which sends ordinary keys at once
 * and leaves arrows to updateArrow, run after the inputs have settled. Both rest on a record of
 * what each input was bound to when it went down, so a release matches its press even after the
 * map has changed. Host actions send no bytes and queue up until they are taken.
 */
#include "live_host/gamepad.h"

#include <cstdlib>

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kArrows[] = {namedKeyIndex("ArrowUp"), namedKeyIndex("ArrowDown"),
                                   namedKeyIndex("ArrowLeft"), namedKeyIndex("ArrowRight")};

constexpr bool isArrow(std::size_t key) {
  for (const std::size_t arrow : kArrows) {
    if (key == arrow) {
      return true;
    }
  }
  return false;
}

void append(GamepadKeys::Bytes& bytes, std::size_t key, KeyMotion motion) {
  const auto sent = keyEventBytes(kNamedKeys[key].key, motion, false);
  bytes.insert(bytes.end(), sent.begin(), sent.end());
}

}  // namespace

void GamepadKeys::set(PadInput input, bool down, Bytes& bytes) {
  const auto at = static_cast<std::size_t>(input);
  // A repeated report of the same state ends here, so the clock and the hold counts move once per
  // real change.
  if (input == PadInput::other || (downSince_[at] != 0) == down) {
    return;
  }
  if (down) {
    const Binding binding = map_->pad(input);
    down_[at] = binding;
    // Incremented before use, so the first stamp is 1; 0 is kept to mean that the input is up.
    downSince_[at] = ++clock_;
    if (binding.isAction()) {
      actions_.push_back(binding.action());
    } else if (binding.isKey() && !isArrow(binding.key()) && holding_[binding.key()]++ == 0) {
      // Reached only when the count was 0: with two inputs on one key, the second raises it from 1
      // to 2 and sends nothing.
      append(bytes, binding.key(), KeyMotion::press);
    }
    return;
  }
  const Binding binding = down_[at];  // what it pressed, though the map may have changed since
  down_[at] = Binding();
  downSince_[at] = 0;
  // The last holder to let go sends the release. The test for more than 0 keeps the unsigned count
  // from wrapping round.
  if (binding.isKey() && !isArrow(binding.key()) && holding_[binding.key()] > 0 &&
      --holding_[binding.key()] == 0) {
    append(bytes, binding.key(), KeyMotion::release);
  }
}

// Picks the held arrow with the highest stamp. With up stamped 1 and right stamped 2, right is
// sent; letting right go sends its release and then up's press again.
void GamepadKeys::updateArrow(Bytes& bytes) {
  std::optional<std::size_t> newest;
  std::uint32_t newestSince = 0;
  for (std::size_t input = 0; input < kPadInputs; ++input) {
    const Binding binding = down_[input];
    if (binding.isKey() && isArrow(binding.key()) && downSince_[input] >= newestSince) {
      newest = binding.key();
      newestSince = downSince_[input];
    }
  }
  // Compares keys, not inputs, so when the d-pad and a stick hold the same arrow, passing from one
  // to the other sends nothing.
  if (newest == arrowSent_) {
    return;
  }
  if (arrowSent_) {
    append(bytes, *arrowSent_, KeyMotion::release);
  }
  if (newest) {
    append(bytes, *newest, KeyMotion::press);
  }
  arrowSent_ = newest;
}

// Favours the direction already held. With right held, x = 10000 and y = 12000 stay right, as
// 48000 is not above 50000; y = 13000 gives 52000, and the stick turns down.
std::optional<std::size_t> GamepadKeys::stickDirection(const Stick& stick) const {
  const std::size_t up = stick.first;
  const std::size_t down = up + 1;
  const std::size_t left = up + 2;
  const std::size_t right = up + 3;
  const auto isDown = [this](std::size_t input) { return downSince_[input] != 0; };
  const int across = std::abs(stick.x);
  const int vertical = std::abs(stick.y);
  // A direction once taken holds while its own axis stays out of the centre and the other axis
  // does not lead it by a quarter.
  if ((isDown(left) || isDown(right)) && across >= kStickLeave && vertical * 4 <= across * 5) {
    return stick.x < 0 ? left : right;
  }
  if ((isDown(up) || isDown(down)) && vertical >= kStickLeave && across * 4 <= vertical * 5) {
    return stick.y < 0 ? up : down;
  }
  if (across < kStickEnter && vertical < kStickEnter) {
    return std::nullopt;
  }
  // An exact diagonal goes to the vertical: x = y = 15000 points down when neither axis holds a
  // direction yet.
  if (across > vertical) {
    return stick.x < 0 ? left : right;
  }
  return stick.y < 0 ? up : down;
}

void GamepadKeys::stickMoved(Stick& stick, Bytes& bytes) {
  const auto direction = stickDirection(stick);
  for (std::size_t input = stick.first; input < stick.first + 4; ++input) {
    // With no direction, the comparison with an empty optional is true for all four, so a centred
    // stick lets each of them go.
    if (input != direction) {
      set(static_cast<PadInput>(input), false, bytes);
    }
  }
  if (direction) {
    set(static_cast<PadInput>(*direction), true, bytes);
  }
}

GamepadKeys::Bytes GamepadKeys::button(PadButton button, bool down) {
  Bytes bytes;
  // Stick directions are ignored here; axis works them out from positions.
  if (button < PadInput::leftStickUp) {
    set(button, down, bytes);
    updateArrow(bytes);
  }
  return bytes;
}

GamepadKeys::Bytes GamepadKeys::axis(PadAxis axis, int value) {
  Bytes bytes;
  switch (axis) {
    case PadAxis::leftX:
      left_.x = value;
      stickMoved(left_, bytes);
      break;
    case PadAxis::leftY:
      left_.y = value;
      stickMoved(left_, bytes);
      break;
    case PadAxis::rightX:
      right_.x = value;
      stickMoved(right_, bytes);
      break;
    case PadAxis::rightY:
      right_.y = value;
      stickMoved(right_, bytes);
      break;
    case PadAxis::leftTrigger:
    case PadAxis::rightTrigger: {
      const PadInput trigger =
          axis == PadAxis::leftTrigger ? PadInput::leftTrigger : PadInput::rightTrigger;
      // Between the two limits the trigger keeps its state: 10000 leaves a pressed one down and a
      // released one up.
      const bool wasDown = downSince_[static_cast<std::size_t>(trigger)] != 0;
      set(trigger, value >= (wasDown ? kStickLeave : kStickEnter), bytes);
      break;
    }
    case PadAxis::other:
      break;
  }
  // Runs once after the inputs have changed, so a stick going from up to right sends one release
  // and one press, with nothing in between.
  updateArrow(bytes);
  return bytes;
}

GamepadKeys::Bytes GamepadKeys::releaseAll() {
  Bytes bytes;
  // The arrow first, then the other keys in the order of the inputs that held them.
  std::array<Binding, kPadInputs> held{};
  for (std::size_t input = 0; input < kPadInputs; ++input) {
    // Bindings are copied before they are cleared: updateArrow must find nothing held, while the
    // loop below still needs the keys.
    held[input] = downSince_[input] != 0 ? down_[input] : Binding();
    down_[input] = Binding();
    downSince_[input] = 0;
  }
  // Without this, the next event on one axis would be judged together with the other axis's old
  // position.
  left_.x = left_.y = right_.x = right_.y = 0;
  updateArrow(bytes);
  for (const Binding binding : held) {
    if (binding.isKey() && holding_[binding.key()] > 0) {
      // Zeroed at the first holder, so a second input bound to the same key sends no second
      // release.
      holding_[binding.key()] = 0;
      append(bytes, binding.key(), KeyMotion::release);
    }
  }
  return bytes;
}

std::vector<HostAction> GamepadKeys::takeActions() {
  std::vector<HostAction> actions;
  // The swap empties the queue, so each action is handed out once. releaseAll leaves the queue
  // alone, and actions given before it can still be taken.
  actions.swap(actions_);
  return actions;
}

}  // namespace tangleburr::hosts
