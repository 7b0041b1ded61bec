#include "live_host/live_keys.h"

#include <algorithm>

namespace tangleburr::hosts {

bool LiveKeys::heldBack(std::size_t key) const {
  return std::find(heldBack_.begin(), heldBack_.end(), key) != heldBack_.end();
}

void LiveKeys::sendHeldBack(std::vector<SentKey>& sent) {
  for (const std::size_t key : heldBack_) {
    sent.push_back({keys_.sentAs(key), KeyMotion::press, false});
  }
  heldBack_.clear();
}

void LiveKeys::dropHeldBack() {
  for (const std::size_t key : heldBack_) {
    keys_.letGo(key);
  }
  heldBack_.clear();
}

KeyOutcome LiveKeys::otherKey() {
  KeyOutcome outcome;
  outcome.ours = false;
  sendHeldBack(outcome.sent);
  return outcome;
}

KeyOutcome LiveKeys::down(std::size_t key, bool repeat, const Steer& steer) {
  KeyOutcome outcome;
  if (heldBack(key)) {
    return outcome;  // a repeat of a press held back: it waits with the press
  }
  if (keys_.taken(key)) {
    // A repeat of the host's key: the pace keys step on while the chord is held.
    const HostAction action = map_->key(key, keys_.ctrlHeld(), keys_.altHeld()).action();
    outcome.action = repeats(action) ? action : HostAction::none;
    outcome.ours = map_->key(key, false, false).kind() != Binding::Kind::nothing;
    return outcome;
  }
  std::size_t sentAs = key;
  if (!keys_.held(key)) {
    Binding binding = map_->key(key, keys_.ctrlHeld(), keys_.altHeld());
    if (binding.isAction() && leftToGame_[static_cast<std::size_t>(binding.action())]) {
      binding = Binding::toKey(key);
    } else if (binding.isKey() && steer) {
      binding = Binding::toKey(steer(binding.key()));
    }
    if (binding.isAction()) {
      keys_.take(key);  // the host's until its release
      const HostAction action = binding.action();
      if (repeats(action)) {
        // The pace key's Ctrl held back: the host's, its release too.
        for (const std::size_t waiting : heldBack_) {
          keys_.take(waiting);
        }
        heldBack_.clear();
      }
      // Held from before the keyboard came, only the pace keys' repeats count.
      outcome.action = !repeat || repeats(action) ? action : HostAction::none;
      return outcome;
    }
    if (!binding.isKey()) {
      keys_.take(key);  // neither the game's nor the host's
      outcome.ours = false;
      sendHeldBack(outcome.sent);
      return outcome;
    }
    sentAs = binding.key();
    if (holdBack_[key]) {
      keys_.hold(key, sentAs);
      heldBack_.push_back(key);
      return outcome;
    }
  }
  const bool ctrlHeld = keys_.ctrlHeld();
  sendHeldBack(outcome.sent);
  const KeyMotion motion = keys_.down(key, repeat, sentAs);
  outcome.sent.push_back({keys_.sentAs(key), motion, ctrlHeld});
  return outcome;
}

KeyOutcome LiveKeys::up(std::size_t key) {
  KeyOutcome outcome;
  if (keys_.taken(key) || !keys_.held(key)) {
    // The host's, bound to nothing, or already released when the keyboard was lost.
    outcome.ours = map_->key(key, false, false).kind() != Binding::Kind::nothing;
    keys_.up(key);
    return outcome;
  }
  sendHeldBack(outcome.sent);
  keys_.up(key);
  outcome.sent.push_back({keys_.sentAs(key), KeyMotion::release, false});
  return outcome;
}

std::vector<SentKey> LiveKeys::releaseAll(std::span<const std::size_t> order, bool sendHeld) {
  std::vector<SentKey> sent;
  if (sendHeld) {
    sendHeldBack(sent);
  } else {
    dropHeldBack();
  }
  const auto release = [&](std::size_t key) {
    if (keys_.owed(key)) {
      keys_.letGo(key);
      sent.push_back({keys_.sentAs(key), KeyMotion::release, false});
    }
  };
  if (order.empty()) {
    for (std::size_t key = 0; key < kKeys; ++key) {
      release(key);
    }
  } else {
    for (const std::size_t key : order) {
      release(key);
    }
  }
  keys_.forgetAll();
  return sent;
}

void LiveKeys::forgetAll() {
  keys_.forgetAll();
  heldBack_.clear();
}

}  // namespace tangleburr::hosts
