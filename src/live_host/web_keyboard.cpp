/*
 * Takes the page's key events through the input map and the turning, and sends the resulting set 1
 * bytes to the game's queue or the viewer. keyEvent is the main path: LiveKeys decides which keys
 * are sent, steered may swap a press for the arrow it turns to, and sendKey picks the destination.
 * While a demo is watched nothing is steered, and without the viewer keys only pause the playback
 * or let it go on. reset prepares a run, and advance has to be called as time passes for the long
 * press to send Escape.
 */
#include "live_host/web_keyboard.h"

#include <utility>

#include "live_host/bound_input_map.h"

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kTab = namedKeyIndex("Tab");
constexpr std::size_t kShiftKeys[] = {namedKeyIndex("ShiftLeft"), namedKeyIndex("ShiftRight")};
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
      // A host action without a page action of its own is reported as the game's.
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
      keys_.dropHeldBack();
    }
    return KeyAction::none;
  }
  keys_.holdBack(kShiftKeys);
  // A clip is made while a demo is watched; in play its key is the game's, as it was.
  keys_.leaveToGame(HostAction::clip, !watching_);
  const KeyOutcome outcome =
      down ? keys_.down(*index, repeat,
                        [&](std::size_t sentAs) { return steered(*index, sentAs, now); })
           : keys_.up(*index);
  for (const SentKey& key : outcome.sent) {
    // Only the press stops the watching, and it returns before any byte is sent, so the viewer
    // never gets it.
    if (watching_ && key.key == kEscape && key.motion == KeyMotion::press) {
      return KeyAction::stopWatching;  // the page stops the watching
    }
    sendKey(kNamedKeys[key.key].key, key.motion);
  }
  if (!down) {
    if (const auto action = std::exchange(steeredActions_[*index], std::nullopt)) {
      // The returned events are not sent; the call is there to clear the steering's held arrow and
      // its long-press clock, without which the next press would count as a repeat.
      steering_.event({*action, false}, now);
    }
    if (std::exchange(escapeOwed_, false)) {
      sendKey(kNamedKeys[kEscape].key, KeyMotion::release);
    }
  }
  if (outcome.action != HostAction::none) {
    return pageAction(outcome.action);
  }
  return outcome.ours ? KeyAction::game : KeyAction::none;
}

std::size_t WebKeyboard::steered(std::size_t index, std::size_t sentAs, double now) {
  const auto action = gameActionSentBy(sentAs);
  if (watching_ || !action) {
    return sentAs;
  }
  // Stored under the physical key, so that its release finds the same action even if the bindings
  // change in between.
  steeredActions_[index] = *action;  // its release goes to the steering too
  const auto events = steering_.event({*action, true}, now);
  // Covers actions the mode does not turn and turns that come to the same arrow, such as left with
  // the snake heading up. The key then keeps its own code, for instance the keypad's.
  if (events.empty() || events.front().action == *action) {
    return sentAs;  // not turned: as the key sends it
  }
  return actionKey(events.front().action).value_or(sentAs);
}

void WebKeyboard::advance(double now) {
  for (const ActionEvent& event : steering_.advance(now)) {
    // The flag records that the game has seen Escape go down and still needs its release.
    if (event.down && event.action == Action::escape && !escapeOwed_) {
      sendKey(kNamedKeys[kEscape].key, KeyMotion::press);
      escapeOwed_ = true;
    }
  }
}

void WebKeyboard::releaseHeldKeys() {
  for (const SentKey& key : keys_.releaseAll({}, false)) {
    sendKey(kNamedKeys[key.key].key, key.motion);
  }
  // Its events are dropped, since the releases of the keys were sent above; only the steering's
  // state has to be cleared. Escape's release is sent below by its own flag.
  steering_.releaseAll();
  steeredActions_ = {};
  if (std::exchange(escapeOwed_, false)) {
    sendKey(kNamedKeys[kEscape].key, KeyMotion::release);
  }
}

void WebKeyboard::reset(bool watching, bool freezeWhileAway) {
  keys_.forgetAll();
  // A new Steering keeps the mode but takes the heading back to right and forgets held presses.
  // Unlike releaseHeldKeys, reset sends no releases.
  steering_ = Steering(steering_.turning());
  steeredActions_ = {};
  escapeOwed_ = false;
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
    // Built from the constant and not through sendKey, so that a held Ctrl cannot turn the
    // button's Pause into Break.
    toViewer(std::vector<std::uint8_t>(kPauseBytes.begin(), kPauseBytes.end()));
  } else if (watching_) {
    queue_.viewerPaused();
  } else {
    queue_.arrive(std::vector<std::uint8_t>(kPauseBytes.begin(), kPauseBytes.end()));
  }
}

void WebKeyboard::sendKey(SetOneKey key, KeyMotion motion) {
  const bool ctrlHeld = keys_.ctrlHeld();
  const auto bytes = keyEventBytes(key, motion, ctrlHeld);
  // A repeat or release of Pause has no bytes and ends here, so holding the key does not report a
  // second pause below.
  if (bytes.empty()) {
    return;
  }
  if (!watching_) {
    queue_.arrive(bytes);
  } else if (viewer_) {
    // Ctrl+Pause counts as any other press here, and repeats and releases do nothing.
    toViewer(bytes);
  } else if (key.sequence == KeySequence::pause && !ctrlHeld) {
    queue_.viewerPaused();
  } else if (motion == KeyMotion::press) {
    queue_.viewerPressedKey();
  }
}

}  // namespace tangleburr::hosts
