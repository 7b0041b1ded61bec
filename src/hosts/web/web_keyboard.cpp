#include "hosts/web/web_keyboard.h"

#include <algorithm>

namespace tangleburr::hosts {
namespace {

constexpr std::optional<std::size_t> keyIndex(std::string_view code) {
  for (std::size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (kNamedKeys[i].name == code) {
      return i;
    }
  }
  return std::nullopt;
}

constexpr std::size_t kTab = namedKeyIndex("Tab");
constexpr std::size_t kShiftLeft = namedKeyIndex("ShiftLeft");
constexpr std::size_t kShiftRight = namedKeyIndex("ShiftRight");
constexpr std::size_t kEnter = namedKeyIndex("Enter");
constexpr std::size_t kF11 = namedKeyIndex("F11");
constexpr std::size_t kEscape = namedKeyIndex("Escape");

}  // namespace

KeyAction WebKeyboard::keyEvent(std::string_view code, bool down, bool repeat) {
  const auto index = keyIndex(code);
  if (!index) {
    return KeyAction::none;
  }
  if (*index == kTab) {
    if (down) {  // the focus moves: a Shift held for it was the page's
      for (const std::size_t shift : heldBack_) {
        keys_.letGo(shift);
      }
      heldBack_.clear();
    }
    return KeyAction::none;
  }
  if (down && (*index == kShiftLeft || *index == kShiftRight) && !keys_.held(*index)) {
    keys_.hold(*index);
    heldBack_.push_back(*index);
    return KeyAction::game;
  }
  if (down && heldBack(*index)) {
    return KeyAction::game;  // a repeat of a Shift held back waits with its press
  }
  sendHeldBack();
  if (down) {
    if ((*index == kEnter && keys_.altHeld()) || *index == kF11) {
      if (repeat || keys_.taken(*index)) {
        return KeyAction::game;  // held down: one toggle only
      }
      keys_.take(*index);
      return KeyAction::fullScreen;
    }
    if (keys_.taken(*index)) {
      return KeyAction::game;
    }
    const KeyMotion motion = keys_.down(*index, repeat);
    if (watching_ && motion == KeyMotion::press && *index == kEscape) {
      return KeyAction::stopWatching;
    }
    send(*index, motion);
    return KeyAction::game;
  }
  if (keys_.up(*index)) {  // else the page's, or already released when the page lost the focus
    send(*index, KeyMotion::release);
  }
  return KeyAction::game;
}

bool WebKeyboard::heldBack(std::size_t index) const {
  return std::find(heldBack_.begin(), heldBack_.end(), index) != heldBack_.end();
}

void WebKeyboard::sendHeldBack() {
  for (const std::size_t index : heldBack_) {
    send(index, KeyMotion::press);
  }
  heldBack_.clear();
}

void WebKeyboard::releaseHeldKeys() {
  for (const std::size_t i : keys_.releaseAll()) {
    if (!heldBack(i)) {
      send(i, KeyMotion::release);
    }
  }
  heldBack_.clear();
}

void WebKeyboard::reset(bool watching, bool freezeWhileAway) {
  keys_ = HeldKeys();
  heldBack_.clear();
  watching_ = watching;
  viewerBytes_.clear();
  queue_ = KeyQueue(KeyQueuePolicy{false, freezeWhileAway && !watching});
}

std::optional<std::uint8_t> WebKeyboard::takeViewerByte() {
  if (viewerBytes_.empty()) {
    return std::nullopt;
  }
  const std::uint8_t byte = viewerBytes_.front();
  viewerBytes_.pop_front();
  return byte;
}

// One byte at a time: a deque's range insert is several kilobytes of WebAssembly.
void WebKeyboard::toViewer(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) {
    viewerBytes_.push_back(byte);
  }
}

void WebKeyboard::pauseKey() {
  if (watching_ && viewer_) {
    toViewer(std::vector<std::uint8_t>(kPauseBytes.begin(), kPauseBytes.end()));
  } else if (watching_) {
    queue_.viewerPaused();
  } else {
    queue_.arrive(std::vector<std::uint8_t>(kPauseBytes.begin(), kPauseBytes.end()));
  }
}

void WebKeyboard::send(std::size_t index, KeyMotion motion) {
  const SetOneKey key = kNamedKeys[index].key;
  const bool ctrlHeld = keys_.ctrlHeld();
  const auto bytes = keyEventBytes(key, motion, ctrlHeld);
  if (bytes.empty()) {
    return;
  }
  if (!watching_) {
    queue_.arrive(bytes);
  } else if (viewer_) {
    toViewer(bytes);
  } else if (key.sequence == KeySequence::pause && !ctrlHeld) {
    queue_.viewerPaused();
  } else if (motion == KeyMotion::press) {
    queue_.viewerPressedKey();
  }
}

}  // namespace tangleburr::hosts
