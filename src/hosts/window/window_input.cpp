/*
 * Each SDL key event is fed to the live keyboard, and the bytes that come out go to the sink
 * before the host gets its action back; a lost focus releases held keys through the same sending
 * path.
 */
#include "hosts/window/window_input.h"

#include "hosts/window/keymap.h"

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kCtrlKeys[] = {HeldKeys::kControlLeft, HeldKeys::kControlRight};

}  // namespace

WindowKeys::HostAction WindowKeys::handle(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  // A scancode outside SDL's table is dropped with no bytes and no action.
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    return HostAction::none;
  }
  const auto index = keyIndex(scancode);
  if (!index) {
    send(keys_.otherKey().sent);
    return HostAction::none;
  }
  // A paused player's Ctrl may be a pace key's, which must not end the pause; one at a time.
  if (standing_ && !keys_.holdingBack()) {
    keys_.holdBack(kCtrlKeys);
  } else {
    keys_.holdBack({});
  }
  // Auto-repeat reaches SDL as further key-downs, so down() is told which ones are repeats.
  const KeyOutcome outcome =
      key.type == SDL_KEYDOWN ? keys_.down(*index, key.repeat != 0) : keys_.up(*index);
  send(outcome.sent);
  return outcome.action;
}

void WindowKeys::releaseAll() { send(keys_.releaseAll(keysInScancodeOrder(), true)); }

void WindowKeys::send(const std::vector<SentKey>& sent) {
  for (const SentKey& key : sent) {
    // A key without bytes is skipped, so the sink gets no empty vector.
    if (const auto bytes = key.bytes(); !bytes.empty()) {
      sink_(bytes);
    }
  }
}

}  // namespace tangleburr::hosts
