#pragma once
// The page's keyboard: key events by KeyboardEvent.code fed to the live hosts' keyboard
// (live_host/live_keys.h), which turns them by the input map into set-1 bytes as it does the
// window's, releases the keys held when the page loses the focus and keeps the host's keys (by
// default the full-screen keys) from the game; the bytes go to the key queue. While a demo is
// watched the keyboard feeds no latch: as in the desktop window, Pause freezes the playback,
// Escape stops it and any other press goes on. Needs no browser: the page passes its events in.
//
// Tab is the page's: it moves the focus between the game and the page's controls, and so does
// Shift+Tab. A Shift press is therefore held back until the next key event shows whose it is:
// Tab drops it (neither its press nor its release reaches the game); any other key for the game,
// or Shift's own release, sends the held press first, so the game sees the keys in the order they
// were pressed. Holding Shift alone costs the game nothing: its code only stands in the latch,
// where it turns nothing, and a Shift released alone still brings its press (ending a wait for a
// key) and its release, together.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "live_host/held_keys.h"
#include "live_host/input_map.h"
#include "live_host/key_queue.h"
#include "live_host/live_keys.h"
#include "live_host/set_one_keys.h"
#include "live_host/turning.h"

namespace tangleburr::hosts {

// What the page does with a key event besides what the game gets.
enum class KeyAction {
  none,          // no key of a PC keyboard, or Tab: the browser's
  game,          // a key the game gets: kept from the page
  fullScreen,    // Alt+Enter or F11: the page toggles full screen
  stopWatching,  // Escape while a demo is watched: the page stops it
  help,          // the page's other host actions, by the keys bound to them
  screenshot,
  clip,
  controls,
  quit,
};

class WebKeyboard {
 public:
  // A keydown (`down`, with the browser's `repeat` flag) or a keyup of the key at `code`, at
  // `now` (milliseconds of the page's clock, for the turning's long press).
  KeyAction keyEvent(std::string_view code, bool down, bool repeat, double now = 0);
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

  // The turning (turning.h): a press of a key that sends left's or right's bytes (two keys) or
  // right's (one switch) sends the arrow it turns to from the heading that the last tick left,
  // and its repeats and release are that arrow's. Watching, keys go unturned.
  void setTurning(Turning turning) { steering_.setTurning(turning); }
  void setHeading(Heading heading) { steering_.setHeading(heading); }
  // What the time brings: one switch held long sends Escape's press (its release follows the
  // switch's own, so that a latch read sees the press); and when it next may, if ever.
  void advance(double now);
  std::optional<double> nextDue() const { return steering_.nextDue(); }

  // The bytes on their way to the game.
  KeyQueue& queue() { return queue_; }
  const KeyQueue& queue() const { return queue_; }

 private:
  // Sends one key event where it goes: the queue, the viewer, or the watching's freeze.
  void sendKey(SetOneKey key, KeyMotion motion);
  void toViewer(const std::vector<std::uint8_t>& bytes);

  // The key whose bytes a press of the key at `index` sends, turned when the turning says so.
  std::size_t steered(std::size_t index, std::size_t sentAs, double now);

  InputMap map_ = InputMap::standard();
  Steering steering_;
  std::array<std::optional<Action>, HeldKeys::kKeys> steeredActions_{};  // held keys turned
  bool escapeOwed_ = false;  // the long press's Escape, released with the switch
  LiveKeys keys_{map_};
  bool watching_ = false;
  bool viewer_ = false;
  std::deque<std::uint8_t> viewerBytes_;
  KeyQueue queue_;
};

}  // namespace tangleburr::hosts
