#include "hosts/common/gamepad.h"

#include <cstdlib>

namespace tangleburr::hosts {
namespace {

constexpr std::uint8_t kPrefix = 224;
constexpr std::uint8_t kRelease = 128;
constexpr std::uint8_t kEscape = 1;
constexpr std::uint8_t kSpace = 57;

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
  static constexpr std::uint8_t kArrowCodes[] = {0, 72, 80, 75, 77};  // none, up, down, left, right
  if (sent_ != noDirection) {
    bytes.insert(bytes.end(), {kPrefix, static_cast<std::uint8_t>(kArrowCodes[sent_] + kRelease)});
  }
  if (newest != noDirection) {
    bytes.insert(bytes.end(), {kPrefix, kArrowCodes[newest]});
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
          bytes.push_back(kSpace);
        }
      } else if (faceButtonsDown_ > 0 && --faceButtonsDown_ == 0) {
        bytes.push_back(kSpace + kRelease);
      }
      break;
    case PadButton::back:
      if (down != backDown_) {
        backDown_ = down;
        bytes.push_back(down ? kEscape : kEscape + kRelease);
      }
      break;
    case PadButton::start:
      if (down) {  // the Pause key: one sequence on the press, nothing on the release
        bytes = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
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
    bytes.push_back(kSpace + kRelease);
  }
  if (backDown_) {
    backDown_ = false;
    bytes.push_back(kEscape + kRelease);
  }
  return bytes;
}

}  // namespace tangleburr::hosts
