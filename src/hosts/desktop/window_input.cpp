#include "hosts/desktop/window_input.h"

#include "hosts/desktop/keymap.h"

namespace tangleburr::hosts {

WindowKeys::HostAction WindowKeys::handle(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    return HostAction::none;
  }
  // The host's own keys: the game never sees them.
  if (scancode == SDL_SCANCODE_F11 || scancode == SDL_SCANCODE_F1 || scancode == SDL_SCANCODE_F12 ||
      scancode == SDL_SCANCODE_PRINTSCREEN) {
    if (key.type != SDL_KEYDOWN || key.repeat != 0) {
      return HostAction::none;
    }
    switch (scancode) {
      case SDL_SCANCODE_F1:
        return HostAction::help;
      case SDL_SCANCODE_F11:
        return HostAction::toggleFullscreen;
      default:
        return HostAction::screenshot;  // F12 and Print Screen
    }
  }
  const auto index = static_cast<std::size_t>(scancode);
  const bool ctrlKey = scancode == SDL_SCANCODE_LCTRL || scancode == SDL_SCANCODE_RCTRL;
  if (ctrlKey && scancode == waitingCtrl_ && key.type == SDL_KEYDOWN) {
    return HostAction::none;  // a repeat of the Ctrl that waits
  }
  if (key.type == SDL_KEYDOWN && ctrlKey && standing_ && !held_[index] &&
      waitingCtrl_ == SDL_SCANCODE_UNKNOWN) {
    held_.set(index);
    waitingCtrl_ = scancode;
    return HostAction::none;
  }
  if (key.type == SDL_KEYDOWN) {
    const bool altHeld = held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT];
    const bool ctrlHeld = held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL];
    if (scancode == SDL_SCANCODE_RETURN && altHeld && key.repeat == 0) {
      swallowed_.set(index);
      return HostAction::toggleFullscreen;
    }
    // The pace, a step at a time; held down, its repeats step on. A key pressed before Ctrl
    // stays the game's.
    const bool paceKey = scancode == SDL_SCANCODE_MINUS || scancode == SDL_SCANCODE_EQUALS ||
                         scancode == SDL_SCANCODE_KP_MINUS || scancode == SDL_SCANCODE_KP_PLUS;
    if (ctrlHeld && paceKey && !held_[index]) {
      swallowed_.set(index);
      if (waitingCtrl_ != SDL_SCANCODE_UNKNOWN) {
        swallowed_.set(static_cast<std::size_t>(waitingCtrl_));  // the host's, release too
        waitingCtrl_ = SDL_SCANCODE_UNKNOWN;
      }
      return scancode == SDL_SCANCODE_MINUS || scancode == SDL_SCANCODE_KP_MINUS
                 ? HostAction::slower
                 : HostAction::faster;
    }
    if (swallowed_[index]) {
      return HostAction::none;  // a repeat of a key the host took
    }
    sendWaitingCtrl();
    const KeyMotion motion = key.repeat != 0 && held_[index] ? KeyMotion::repeat : KeyMotion::press;
    held_.set(index);
    send(keyEventBytes(scancode, motion, ctrlHeld));
    return HostAction::none;
  }
  if (swallowed_[index]) {
    swallowed_.reset(index);
    held_.reset(index);
    return HostAction::none;
  }
  if (!held_[index]) {
    return HostAction::none;  // already released when the window lost the focus
  }
  sendWaitingCtrl();
  held_.reset(index);
  send(keyEventBytes(scancode, KeyMotion::release, false));
  return HostAction::none;
}

void WindowKeys::releaseAll() {
  sendWaitingCtrl();
  for (std::size_t index = 0; index < held_.size(); ++index) {
    if (held_[index] && !swallowed_[index]) {
      send(keyEventBytes(static_cast<SDL_Scancode>(index), KeyMotion::release, false));
    }
  }
  held_.reset();
  swallowed_.reset();
}

void WindowKeys::sendWaitingCtrl() {
  if (waitingCtrl_ != SDL_SCANCODE_UNKNOWN) {
    const SDL_Scancode ctrl = waitingCtrl_;
    waitingCtrl_ = SDL_SCANCODE_UNKNOWN;
    send(keyEventBytes(ctrl, KeyMotion::press, false));
  }
}

void WindowKeys::send(const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) {
    sink_(bytes);
  }
}

}  // namespace tangleburr::hosts
