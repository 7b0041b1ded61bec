#include "hosts/common/gamepad.h"

#include <cstdlib>

#include "hosts/common/set_one_keys.h"

namespace tangleburr::hosts {
namespace {

constexpr SetOneKey kSpace = setOneKeyOf("Space");
constexpr SetOneKey kEscape = setOneKeyOf("Escape");
constexpr SetOneKey kPause = setOneKeyOf("Pause");

void append(GamepadKeys::Bytes& bytes, SetOneKey key, KeyMotion motion) {
  const auto sent = keyEventBytes(key, motion, false);
  bytes.insert(bytes.end(), sent.begin(), sent.end());
}

}  // namespace

void GamepadKeys::setSource(Source source, Direction direction, Bytes& bytes) {
  if (held_[source] == direction) {
    return;
  }
  held_[source] = direction;
  heldSince_[source] = ++clock_;
  update(bytes);
}

void GamepadKeys::update(Bytes& bytes) {
  Direction newest = noDirection;
  std::uint32_t newestSince = 0;
  for (int source = 0; source < kSources; ++source) {
    if (held_[source] != noDirection && heldSince_[source] >= newestSince) {
      newest = held_[source];
      newestSince = heldSince_[source];
    }
  }
  if (newest == sent_) {
    return;
  }
  static constexpr SetOneKey kArrows[] = {{},
                                          setOneKeyOf("ArrowUp"),
                                          setOneKeyOf("ArrowDown"),
                                          setOneKeyOf("ArrowLeft"),
                                          setOneKeyOf("ArrowRight")};
  if (sent_ != noDirection) {
    append(bytes, kArrows[sent_], KeyMotion::release);
  }
  if (newest != noDirection) {
    append(bytes, kArrows[newest], KeyMotion::press);
  }
  sent_ = newest;
}

GamepadKeys::Direction GamepadKeys::stickDirection() const {
  const int across = std::abs(stickX_);
  const int vertical = std::abs(stickY_);
  const Direction current = held_[stick];
  // A direction once taken holds while its own axis stays out of the centre and the other axis
  // does not lead it by a quarter.
  if ((current == leftward || current == rightward) && across >= kStickLeave &&
      vertical * 4 <= across * 5) {
    return stickX_ < 0 ? leftward : rightward;
  }
  if ((current == upward || current == downward) && vertical >= kStickLeave &&
      across * 4 <= vertical * 5) {
    return stickY_ < 0 ? upward : downward;
  }
  if (across < kStickEnter && vertical < kStickEnter) {
    return noDirection;
  }
  if (across > vertical) {
    return stickX_ < 0 ? leftward : rightward;
  }
  return stickY_ < 0 ? upward : downward;
}

GamepadKeys::Bytes GamepadKeys::button(PadButton button, bool down) {
  Bytes bytes;
  switch (button) {
    case PadButton::dpadUp:
      setSource(padUp, down ? upward : noDirection, bytes);
      break;
    case PadButton::dpadDown:
      setSource(padDown, down ? downward : noDirection, bytes);
      break;
    case PadButton::dpadLeft:
      setSource(padLeft, down ? leftward : noDirection, bytes);
      break;
    case PadButton::dpadRight:
      setSource(padRight, down ? rightward : noDirection, bytes);
      break;
    case PadButton::south:
    case PadButton::east:
    case PadButton::west:
    case PadButton::north:
      // One Space key for all four: pressed by the first down, released by the last up.
      if (down) {
        if (faceButtonsDown_++ == 0) {
          append(bytes, kSpace, KeyMotion::press);
        }
      } else if (faceButtonsDown_ > 0 && --faceButtonsDown_ == 0) {
        append(bytes, kSpace, KeyMotion::release);
      }
      break;
    case PadButton::back:
      if (down != backDown_) {
        backDown_ = down;
        append(bytes, kEscape, down ? KeyMotion::press : KeyMotion::release);
      }
      break;
    case PadButton::start:
      if (down) {  // the Pause key, which sends nothing on the release
        append(bytes, kPause, KeyMotion::press);
      }
      break;
    case PadButton::other:
      break;
  }
  return bytes;
}

GamepadKeys::Bytes GamepadKeys::axis(PadAxis axis, int value) {
  Bytes bytes;
  if (axis == PadAxis::leftX) {
    stickX_ = value;
  } else if (axis == PadAxis::leftY) {
    stickY_ = value;
  } else {
    return bytes;
  }
  setSource(stick, stickDirection(), bytes);
  return bytes;
}

GamepadKeys::Bytes GamepadKeys::releaseAll() {
  Bytes bytes;
  for (Direction& direction : held_) {
    direction = noDirection;
  }
  stickX_ = 0;
  stickY_ = 0;
  update(bytes);
  if (faceButtonsDown_ > 0) {
    faceButtonsDown_ = 0;
    append(bytes, kSpace, KeyMotion::release);
  }
  if (backDown_) {
    backDown_ = false;
    append(bytes, kEscape, KeyMotion::release);
  }
  return bytes;
}

}  // namespace tangleburr::hosts
