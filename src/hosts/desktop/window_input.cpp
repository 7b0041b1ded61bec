#include "hosts/desktop/window_input.h"

#include "hosts/desktop/keymap.h"

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kEnter = namedKeyIndex("Enter");
constexpr std::size_t kMinus = namedKeyIndex("Minus");
constexpr std::size_t kEqual = namedKeyIndex("Equal");
constexpr std::size_t kNumpadSubtract = namedKeyIndex("NumpadSubtract");
constexpr std::size_t kNumpadAdd = namedKeyIndex("NumpadAdd");

}  // namespace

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
  const auto found = keyIndex(scancode);
  if (!found) {
    sendWaitingCtrl();  // a key of no PC keyboard sends nothing, but is a key event all the same
    return HostAction::none;
  }
  const std::size_t index = *found;
  const bool ctrlKey = index == HeldKeys::kControlLeft || index == HeldKeys::kControlRight;
  if (ctrlKey && waitingCtrl_ == index && key.type == SDL_KEYDOWN) {
    return HostAction::none;  // a repeat of the Ctrl that waits
  }
  if (key.type == SDL_KEYDOWN && ctrlKey && standing_ && !keys_.held(index) && !waitingCtrl_) {
    keys_.hold(index);
    waitingCtrl_ = index;
    return HostAction::none;
  }
  if (key.type == SDL_KEYDOWN) {
    const bool ctrlHeld = keys_.ctrlHeld();
    if (index == kEnter && keys_.altHeld() && key.repeat == 0) {
      keys_.take(index);
      return HostAction::toggleFullscreen;
    }
    // The pace, a step at a time; held down, its repeats step on. A key pressed before Ctrl
    // stays the game's.
    const bool paceKey =
        index == kMinus || index == kEqual || index == kNumpadSubtract || index == kNumpadAdd;
    if (ctrlHeld && paceKey && !keys_.held(index)) {
      keys_.take(index);
      if (waitingCtrl_) {
        keys_.take(*waitingCtrl_);  // the host's, release too
        waitingCtrl_.reset();
      }
      return index == kMinus || index == kNumpadSubtract ? HostAction::slower : HostAction::faster;
    }
    if (keys_.taken(index)) {
      return HostAction::none;  // a repeat of a key the host took
    }
    sendWaitingCtrl();
    const KeyMotion motion = keys_.down(index, key.repeat != 0);
    send(keyEventBytes(kNamedKeys[index].key, motion, ctrlHeld));
    return HostAction::none;
  }
  if (keys_.taken(index) || !keys_.held(index)) {
    keys_.up(index);  // the host's, or already released when the window lost the focus
    return HostAction::none;
  }
  sendWaitingCtrl();
  keys_.up(index);
  send(keyEventBytes(kNamedKeys[index].key, KeyMotion::release, false));
  return HostAction::none;
}

void WindowKeys::releaseAll() {
  sendWaitingCtrl();
  // In the order of the scancodes, as SDL numbers the keys.
  for (int scancode = SDL_SCANCODE_UNKNOWN + 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const auto index = keyIndex(static_cast<SDL_Scancode>(scancode));
    if (index && keys_.owed(*index)) {
      keys_.letGo(*index);
      send(keyEventBytes(kNamedKeys[*index].key, KeyMotion::release, false));
    }
  }
  keys_.forgetAll();
}

void WindowKeys::sendWaitingCtrl() {
  if (waitingCtrl_) {
    const std::size_t ctrl = *waitingCtrl_;
    waitingCtrl_.reset();
    send(keyEventBytes(kNamedKeys[ctrl].key, KeyMotion::press, false));
  }
}

void WindowKeys::send(const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) {
    sink_(bytes);
  }
}

}  // namespace tangleburr::hosts
