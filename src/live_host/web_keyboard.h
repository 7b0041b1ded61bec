#pragma once
// The page's keyboard: key events by KeyboardEvent.code turned by the input map
// (live_host/input_map.h) into set-1 bytes as the desktop turns its keys into them, held keys
// tracked so that losing the focus can release them, the host's keys (by default the full-screen
// keys) kept from the game, and the bytes put in the key queue. While a demo is
// watched the keyboard feeds no latch: as in the desktop window, Pause freezes the playback,
// Escape stops it and any other press goes on. Needs no browser: the page passes its events in.
//
// Tab is the page's: it moves the focus between the game and the page's controls, and so does
// Shift+Tab. A Shift press is therefore held back until the next key event shows whose it is:
// Tab drops it (neither its press nor its release reaches the game); any other key, or Shift's
// own release, sends the held press first, so the game sees the keys in the order they were
// pressed. Holding Shift alone costs the game nothing: its code only stands in the latch, where
// it turns nothing, and a Shift released alone still brings its press (ending a wait for a key)
// and its release, together.

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "live_host/held_keys.h"
#include "live_host/input_map.h"
#include "live_host/key_queue.h"
#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

// What the page does with a key event besides what the game gets.
enum class KeyAction {
  none,          // no key of a PC keyboard, or Tab: the browser's
  game,          // a key the game gets: kept from the page
  fullScreen,    // Alt+Enter or F11: the page toggles full screen
  stopWatching,  // Escape while a demo is watched: the page stops it
};

class WebKeyboard {
 public:
  // A keydown (`down`, with the browser's `repeat` flag) or a keyup of the key at `code`.
  KeyAction keyEvent(std::string_view code, bool down, bool repeat);
  // Releases every held key, as when the page loses the focus; a Shift held back is dropped.
  void releaseHeldKeys();
  // Forgets the bytes that no run has taken, and the keys held, at the start of a run: one that
  // watches a demo, or a live one that freezes while the page is away (or not).
  void reset(bool watching = false, bool freezeWhileAway = false);
  // Watching with the viewer (viewer/viewer.h): the bytes of every key but Escape (which
  // still stops the watching) go to the viewer instead, and the pause button is its Pause.
  void viewWith(bool viewer) { viewer_ = viewer; }
  // The next byte for the viewer, oldest first.
  std::optional<std::uint8_t> takeViewerByte();
  // The page's pause button: the Pause key's bytes in live play (which freeze the game once they
  // reach the latch), the viewer's pause when watching.
  void pauseKey();

  // What each key does; it may change between two key events.
  InputMap& inputs() { return map_; }

  // The bytes on their way to the game.
  KeyQueue& queue() { return queue_; }
  const KeyQueue& queue() const { return queue_; }

 private:
  // Sends the event of the key at `index` of kNamedKeys.
  void send(std::size_t index, KeyMotion motion);
  void toViewer(const std::vector<std::uint8_t>& bytes);
  bool heldBack(std::size_t index) const;
  void sendHeldBack();

  InputMap map_ = InputMap::standard();
  HeldKeys keys_;                      // the page's keys: Alt+Enter and F11
  std::vector<std::size_t> heldBack_;  // Shift keys down whose press waits, in press order
  bool watching_ = false;
  bool viewer_ = false;
  std::deque<std::uint8_t> viewerBytes_;
  KeyQueue queue_;
};

}  // namespace tangleburr::hosts
