#include "hosts/window/window_input.h"

#include "hosts/window/keymap.h"

namespace tangleburr::hosts {

WindowKeys::HostAction WindowKeys::handle(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    return HostAction::none;
  }
  const auto found = keyIndex(scancode);
  if (!found) {
    sendWaitingCtrl();  // a key of no PC keyboard sends nothing, but is a key event all the same
    return HostAction::none;
  }
  const std::size_t index = *found;
  const bool ctrlKey = index == HeldKeys::kControlLeft || index == HeldKeys::kControlRight;
  if (key.type == SDL_KEYDOWN) {
    if (keys_.taken(index)) {
      // A repeat of a key the host took: the pace keys step on while the chord is held.
      const HostAction action = map_.key(index, keys_.ctrlHeld(), keys_.altHeld()).action();
      return repeats(action) ? action : HostAction::none;
    }
    if (ctrlKey && waitingCtrl_ == index) {
      return HostAction::none;  // a repeat of the Ctrl that waits
    }
    std::size_t sentAs = index;
    if (!keys_.held(index)) {
      const Binding binding = map_.key(index, keys_.ctrlHeld(), keys_.altHeld());
      if (binding.isAction()) {
        keys_.take(index);  // the host's until its release
        const HostAction action = binding.action();
        if (waitingCtrl_ && (action == HostAction::slower || action == HostAction::faster)) {
          keys_.take(*waitingCtrl_);  // the pace key's Ctrl: the host's, release too
          waitingCtrl_.reset();
        }
        // Held from before the window had the focus, only the pace keys' repeats count.
        return key.repeat == 0 || repeats(action) ? action : HostAction::none;
      }
      if (!binding.isKey()) {
        keys_.take(index);  // bound to nothing: neither the game's nor the host's
        sendWaitingCtrl();
        return HostAction::none;
      }
      sentAs = binding.key();
      if (ctrlKey && standing_ && !waitingCtrl_) {
        keys_.hold(index, sentAs);
        waitingCtrl_ = index;
        return HostAction::none;
      }
    }
    const bool ctrlHeld = keys_.ctrlHeld();
    sendWaitingCtrl();
    const KeyMotion motion = keys_.down(index, key.repeat != 0, sentAs);
    send(keyEventBytes(kNamedKeys[keys_.sentAs(index)].key, motion, ctrlHeld));
    return HostAction::none;
  }
  if (keys_.taken(index) || !keys_.held(index)) {
    keys_.up(index);  // the host's, or already released when the window lost the focus
    return HostAction::none;
  }
  sendWaitingCtrl();
  keys_.up(index);
  send(keyEventBytes(kNamedKeys[keys_.sentAs(index)].key, KeyMotion::release, false));
  return HostAction::none;
}

void WindowKeys::releaseAll() {
  sendWaitingCtrl();
  // In the order of the scancodes, as SDL numbers the keys.
  for (int scancode = SDL_SCANCODE_UNKNOWN + 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const auto index = keyIndex(static_cast<SDL_Scancode>(scancode));
    if (index && keys_.owed(*index)) {
      keys_.letGo(*index);
      send(keyEventBytes(kNamedKeys[keys_.sentAs(*index)].key, KeyMotion::release, false));
    }
  }
  keys_.forgetAll();
}

void WindowKeys::sendWaitingCtrl() {
  if (waitingCtrl_) {
    const std::size_t ctrl = *waitingCtrl_;
    waitingCtrl_.reset();
    send(keyEventBytes(kNamedKeys[keys_.sentAs(ctrl)].key, KeyMotion::press, false));
  }
}

void WindowKeys::send(const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) {
    sink_(bytes);
  }
}

}  // namespace tangleburr::hosts
