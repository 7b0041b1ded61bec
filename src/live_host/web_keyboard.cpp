#include "live_host/web_keyboard.h"

#include <algorithm>

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kTab = namedKeyIndex("Tab");
constexpr std::size_t kShiftLeft = namedKeyIndex("ShiftLeft");
constexpr std::size_t kShiftRight = namedKeyIndex("ShiftRight");
constexpr std::size_t kEscape = namedKeyIndex("Escape");

KeyAction pageAction(HostAction action) {
  return action == HostAction::fullScreen ? KeyAction::fullScreen : KeyAction::game;
}

}  // namespace

KeyAction WebKeyboard::keyEvent(std::string_view code, bool down, bool repeat) {
  const auto index = keyNamed(code);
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
  if (down && (*index == kShiftLeft || *index == kShiftRight) && !keys_.held(*index) &&
      !keys_.taken(*index)) {
    if (const Binding binding = map_.key(*index, keys_.ctrlHeld(), keys_.altHeld());
        binding.isKey()) {
      keys_.hold(*index, binding.key());
      heldBack_.push_back(*index);
      return KeyAction::game;
    }
  }
  if (down && heldBack(*index)) {
    return KeyAction::game;  // a repeat of a Shift held back waits with its press
  }
  sendHeldBack();
  if (down) {
    if (keys_.taken(*index)) {
      const HostAction action = map_.key(*index, keys_.ctrlHeld(), keys_.altHeld()).action();
      return repeats(action) ? pageAction(action) : KeyAction::game;  // held down: once
    }
    std::size_t sentAs = *index;
    if (!keys_.held(*index)) {
      const Binding binding = map_.key(*index, keys_.ctrlHeld(), keys_.altHeld());
      if (binding.isAction()) {
        keys_.take(*index);  // the page's until its release
        return !repeat || repeats(binding.action()) ? pageAction(binding.action())
                                                    : KeyAction::game;
      }
      if (!binding.isKey()) {
        keys_.take(*index);  // bound to nothing: the browser's
        return KeyAction::none;
      }
      sentAs = binding.key();
    }
    const KeyMotion motion = keys_.down(*index, repeat, sentAs);
    if (watching_ && motion == KeyMotion::press && keys_.sentAs(*index) == kEscape) {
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
  const SetOneKey key = kNamedKeys[keys_.sentAs(index)].key;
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
