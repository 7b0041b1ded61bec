#pragma once
// The keyboard of a live host, without its platform: key events by their place in the key table
// (kNamedKeys) turned, by the input map (input_map.h), into the keys whose set-1 bytes the game
// gets and the host's own actions. The window and the page each feed it their key events and
// deliver what comes out; the rules are these, for both:
//
// - A key bound to a host action is the host's from its press to its release: the game never
//   sees it, nor its repeats (only the pace keys' repeat the action) and release. A chord (Alt+
//   Enter, Ctrl+-) is made by pressing the key with the modifier held: a key held down before the
//   modifier stays the game's. A key bound to nothing reaches neither (the platform keeps it).
// - A key held down is remembered with the key its press sent, so that its repeats and release
//   follow the press though the map changes, and a key still held when the keyboard is lost is
//   released.
// - The host may hold a press back until the next key event says whose it is (the window's Ctrl
//   while the game stands still, which a pace key makes the host's; the page's Shift, which Tab
//   makes the page's): a press held back goes to the game, as it came, before the next event of
//   a key that reaches the game, or at its own release; the events of the host's keys leave it
//   waiting.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "live_host/held_keys.h"
#include "live_host/input_map.h"
#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

// One key event as the game gets it: the key (its place in kNamedKeys) whose bytes go.
struct SentKey {
  std::size_t key;
  KeyMotion motion;
  bool ctrlHeld = false;  // Pause with Ctrl is Break

  std::vector<std::uint8_t> bytes() const {
    return keyEventBytes(kNamedKeys[key].key, motion, ctrlHeld);
  }
  bool operator==(const SentKey&) const = default;
};

// What one key event came to.
struct KeyOutcome {
  HostAction action = HostAction::none;  // the host does this
  bool ours = true;                      // the game's or the host's key: the platform's not
  std::vector<SentKey> sent;             // for the game, oldest first
};

class LiveKeys {
 public:
  static constexpr std::size_t kKeys = HeldKeys::kKeys;

  // `map` outlives the object; it may change between two key events.
  explicit LiveKeys(const InputMap& map) : map_(&map) {}

  // What a press of a key bound to another key's bytes sends in the end: the turning's arrow
  // (turning.h) or the binding's key as it is.
  using Steer = std::function<std::size_t(std::size_t sentAs)>;

  KeyOutcome down(std::size_t key, bool repeat, const Steer& steer = {});
  KeyOutcome up(std::size_t key);
  // A key event of a key that no PC keyboard has: nothing for the game, but a key event all the
  // same, which sends the presses held back.
  KeyOutcome otherKey();

  // The keys whose press is held back from now on (see above), until told otherwise.
  void holdBack(std::span<const std::size_t> keys) {
    holdBack_.reset();
    for (const std::size_t key : keys) {
      holdBack_.set(key);
    }
  }
  bool holdingBack() const { return !heldBack_.empty(); }
  // The presses held back were the platform's (the page's Tab): neither they nor their releases
  // reach the game.
  void dropHeldBack();

  // The keyboard is lost: the release of every key that the game saw go down and is still held,
  // in `order` (places in kNamedKeys; the table's order when empty), after the presses held back
  // when `sendHeldBack`, which are dropped otherwise. Every key is forgotten.
  std::vector<SentKey> releaseAll(std::span<const std::size_t> order, bool sendHeldBack);

  // While `leave` holds, a key bound to `action` is the game's as if unbound, and sends its own
  // bytes (the page's clip key in play).
  void leaveToGame(HostAction action, bool leave) {
    leftToGame_.set(static_cast<std::size_t>(action), leave);
  }

  // Forgets every key held, as at the start of a run.
  void forgetAll();

  bool ctrlHeld() const { return keys_.ctrlHeld(); }

 private:
  bool heldBack(std::size_t key) const;
  void sendHeldBack(std::vector<SentKey>& sent);

  const InputMap* map_;
  HeldKeys keys_;
  std::bitset<kKeys> holdBack_;
  std::bitset<32> leftToGame_;         // by HostAction
  std::vector<std::size_t> heldBack_;  // presses held back, in press order
};

}  // namespace tangleburr::hosts
