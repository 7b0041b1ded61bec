#pragma once
// The page's keyboard: key events by KeyboardEvent.code turned into set-1 bytes as the desktop
// turns its keys into them, held keys tracked so that losing the focus can release them, the
// full-screen keys kept from the game, and the bytes put in the key queue. While a demo is
// watched the keyboard feeds no latch: as in the desktop window, Pause freezes the playback,
// Escape stops it and any other press goes on. Needs no browser: the page passes its events in.

#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "hosts/common/key_queue.h"
#include "hosts/common/set_one_keys.h"

namespace tangleburr::hosts {

// What the page does with a key event besides what the game gets.
enum class KeyAction {
  none,          // no key of a PC keyboard: the browser's
  game,          // a key the game gets: kept from the page
  fullScreen,    // Alt+Enter or F11: the page toggles full screen
  stopWatching,  // Escape while a demo is watched: the page stops it
};

class WebKeyboard {
 public:
  // A keydown (`down`, with the browser's `repeat` flag) or a keyup of the key at `code`.
  KeyAction keyEvent(std::string_view code, bool down, bool repeat);
  // Releases every held key, as when the page loses the focus.
  void releaseHeldKeys();
  // Forgets the bytes that no run has taken, and the keys held, at the start of a run: one that
  // watches a demo, or a live one that freezes while the page is away (or not).
  void reset(bool watching = false, bool freezeWhileAway = false);
  // Watching with the viewer (hosts/common/viewer.h): the bytes of every key but Escape (which
  // still stops the watching) go to the viewer instead, and the pause button is its Pause.
  void viewWith(bool viewer) { viewer_ = viewer; }
  // The next byte for the viewer, oldest first.
  std::optional<std::uint8_t> takeViewerByte();
  // The page's pause button: the Pause key's bytes in live play (which freeze the game once they
  // reach the latch), the viewer's pause when watching.
  void pauseKey();

  // The bytes on their way to the game.
  KeyQueue& queue() { return queue_; }
  const KeyQueue& queue() const { return queue_; }

 private:
  static constexpr std::size_t kKeys = std::size(kNamedKeys);

  void send(std::string_view name, KeyMotion motion);
  bool held(std::string_view name) const;

  std::bitset<kKeys> held_;
  std::bitset<kKeys> swallowed_;  // keys the page took: their repeats and release too
  bool watching_ = false;
  bool viewer_ = false;
  std::deque<std::uint8_t> viewerBytes_;
  KeyQueue queue_;
};

}  // namespace tangleburr::hosts
