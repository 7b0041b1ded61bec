#include "live_host/web_keyboard.h"

#include <algorithm>
#include <utility>

#include "live_host/bound_input_map.h"

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kTab = namedKeyIndex("Tab");
constexpr std::size_t kShiftLeft = namedKeyIndex("ShiftLeft");
constexpr std::size_t kShiftRight = namedKeyIndex("ShiftRight");
constexpr std::size_t kEscape = namedKeyIndex("Escape");

KeyAction pageAction(HostAction action) {
  switch (action) {
    case HostAction::fullScreen:
      return KeyAction::fullScreen;
    case HostAction::help:
      return KeyAction::help;
    case HostAction::screenshot:
      return KeyAction::screenshot;
    case HostAction::clip:
      return KeyAction::clip;
    case HostAction::controls:
      return KeyAction::controls;
    case HostAction::quit:
      return KeyAction::quit;
    default:
      return KeyAction::game;
  }
}

}  // namespace

KeyAction WebKeyboard::keyEvent(std::string_view code, bool down, bool repeat, double now) {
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
      // A clip is made while a demo is watched; in play its key is the game's, as it was.
      if (binding.isAction() && !(binding.action() == HostAction::clip && !watching_)) {
        keys_.take(*index);  // the page's until its release
        return !repeat || repeats(binding.action()) ? pageAction(binding.action())
                                                    : KeyAction::game;
      }
      if (!binding.isKey() && !binding.isAction()) {
        keys_.take(*index);  // bound to nothing: the browser's
        return KeyAction::none;
      }
      sentAs = binding.isKey() ? steered(*index, binding.key(), now) : *index;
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
  if (const auto action = std::exchange(steeredActions_[*index], std::nullopt)) {
    steering_.event({*action, false}, now);
  }
  if (std::exchange(escapeOwed_, false)) {
    sendKey(kNamedKeys[kEscape].key, KeyMotion::release);
  }
  return KeyAction::game;
}

std::size_t WebKeyboard::steered(std::size_t index, std::size_t sentAs, double now) {
  const auto action = gameActionSentBy(sentAs);
  if (watching_ || !action) {
    return sentAs;
  }
  steeredActions_[index] = *action;  // its release goes to the steering too
  const auto events = steering_.event({*action, true}, now);
  if (events.empty() || events.front().action == *action) {
    return sentAs;  // not turned: as the key sends it
  }
  return actionKey(events.front().action).value_or(sentAs);
}

void WebKeyboard::advance(double now) {
  for (const ActionEvent& event : steering_.advance(now)) {
    if (event.down && event.action == Action::escape && !escapeOwed_) {
      sendKey(kNamedKeys[kEscape].key, KeyMotion::press);
      escapeOwed_ = true;
    }
  }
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
  steering_.releaseAll();
  steeredActions_ = {};
  if (std::exchange(escapeOwed_, false)) {
    sendKey(kNamedKeys[kEscape].key, KeyMotion::release);
  }
}

void WebKeyboard::reset(bool watching, bool freezeWhileAway) {
  keys_ = HeldKeys();
  steering_ = Steering(steering_.turning());
  steeredActions_ = {};
  escapeOwed_ = false;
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
  sendKey(kNamedKeys[keys_.sentAs(index)].key, motion);
}

void WebKeyboard::sendKey(SetOneKey key, KeyMotion motion) {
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
