#pragma once
// What each physical input of a live host does: a key of the key table (by its place in
// kNamedKeys, alone, with Ctrl held or with Alt held) or an input of a game controller (a button,
// a stick's direction, a trigger) sends a key's set-1 bytes to the game, is one of the host's own
// actions, or does nothing. The window and the page start from their defaults, which are the
// keyboard and the controller as a PC had them plus the host's keys, and may replace any entry
// while they run. Needs no platform: the window and the page's WebAssembly use the same table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

// The host's own actions: the game never sees the input bound to one, nor its repeats and release.
enum class HostAction : std::uint8_t {
  none,
  fullScreen,
  help,
  slower,  // the pace, a step at a time
  faster,
  screenshot,
  sendRun,   // the run so far to the score board (the window, on the game-over screen)
  clip,      // while a demo is watched
  controls,  // the Controls screen
  quit,
};

// Whether an input held down gives its action again at each automatic repeat.
constexpr bool repeats(HostAction action) {
  return action == HostAction::slower || action == HostAction::faster;
}

// A game controller's inputs, by their place on the pad (SDL's game controller layout, whose
// d-pad buttons are a hat's directions on a controller that has one): the buttons, each stick's
// four directions, and the two triggers.
enum class PadInput : std::uint8_t {
  south,  // A on most pads
  east,
  west,
  north,
  back,  // Back or Select
  guide,
  start,
  leftStick,  // the sticks pressed in
  rightStick,
  leftShoulder,
  rightShoulder,
  dpadUp,
  dpadDown,
  dpadLeft,
  dpadRight,
  misc1,  // a share or capture button
  paddle1,
  paddle2,
  paddle3,
  paddle4,
  touchpad,  // pressed
  leftStickUp,
  leftStickDown,
  leftStickLeft,
  leftStickRight,
  rightStickUp,
  rightStickDown,
  rightStickLeft,
  rightStickRight,
  leftTrigger,
  rightTrigger,
  other,  // an input that no standard pad has: bound to nothing
};
inline constexpr std::size_t kPadInputs = static_cast<std::size_t>(PadInput::other) + 1;

// What one input does.
class Binding {
 public:
  enum class Kind : std::uint8_t { nothing, key, action };

  constexpr Binding() = default;  // nothing
  // Sends the key's bytes (the key at `key` in kNamedKeys) as if that key were pressed.
  static constexpr Binding toKey(std::size_t key) {
    Binding binding;
    binding.kind_ = Kind::key;
    binding.key_ = static_cast<std::uint8_t>(key);
    return binding;
  }
  static constexpr Binding toAction(HostAction action) {
    Binding binding;
    binding.kind_ = Kind::action;
    binding.action_ = action;
    return binding;
  }

  constexpr Kind kind() const { return kind_; }
  constexpr bool isKey() const { return kind_ == Kind::key; }
  constexpr bool isAction() const { return kind_ == Kind::action; }
  // The key's place in kNamedKeys; only for a key's binding.
  constexpr std::size_t key() const { return key_; }
  // The action; HostAction::none unless an action's binding.
  constexpr HostAction action() const { return kind_ == Kind::action ? action_ : HostAction::none; }

  constexpr bool operator==(const Binding&) const = default;

 private:
  Kind kind_ = Kind::nothing;
  std::uint8_t key_ = 0;
  HostAction action_ = HostAction::none;
};
static_assert(std::size(kNamedKeys) <= 256, "a binding holds a key's place in a byte");

// The modifier held with a key, for the host's chords (Alt+Enter, Ctrl+-).
enum class Chord : std::uint8_t { plain, ctrl, alt };

class InputMap {
 public:
  static constexpr std::size_t kKeys = std::size(kNamedKeys);

  // Every key sends its own bytes and the controller gives the PC's keys (the d-pad and the left
  // stick the arrows, a face button Space, Back Escape, Start the Pause key); F11 and Alt+Enter
  // toggle full screen. What the page starts from.
  static constexpr InputMap standard();
  // The standard map with the window's own keys: F1 the help, F5 the run to the score board, F12
  // and Print Screen a screenshot, Ctrl+- and Ctrl+= (and the keypad's - and +) the pace.
  static constexpr InputMap window();

  // What the key does with the modifiers held: Alt's chord first, then Ctrl's, then the key alone.
  constexpr Binding key(std::size_t key, bool ctrlHeld, bool altHeld) const {
    if (altHeld && chords_[key][kAlt]) {
      return *chords_[key][kAlt];
    }
    if (ctrlHeld && chords_[key][kCtrl]) {
      return *chords_[key][kCtrl];
    }
    return keys_[key];
  }
  constexpr Binding pad(PadInput input) const { return pads_[static_cast<std::size_t>(input)]; }

  // Replaces an entry. A chord bound to nothing is the key alone again.
  constexpr void bindKey(std::size_t key, Chord chord, Binding binding) {
    if (chord == Chord::plain) {
      keys_[key] = binding;
    } else if (binding.kind() == Binding::Kind::nothing) {
      chords_[key][chord == Chord::alt ? kAlt : kCtrl].reset();
    } else {
      chords_[key][chord == Chord::alt ? kAlt : kCtrl] = binding;
    }
  }
  constexpr void bindPad(PadInput input, Binding binding) {
    if (input != PadInput::other) {
      pads_[static_cast<std::size_t>(input)] = binding;
    }
  }

  constexpr bool operator==(const InputMap&) const = default;

 private:
  static constexpr std::size_t kCtrl = 0;
  static constexpr std::size_t kAlt = 1;

  std::array<Binding, kKeys> keys_{};
  std::array<std::array<std::optional<Binding>, 2>, kKeys> chords_{};
  std::array<Binding, kPadInputs> pads_{};
};

constexpr InputMap InputMap::standard() {
  InputMap map;
  for (std::size_t key = 0; key < kKeys; ++key) {
    map.keys_[key] = Binding::toKey(key);
  }
  const Binding fullScreen = Binding::toAction(HostAction::fullScreen);
  map.bindKey(namedKeyIndex("F11"), Chord::plain, fullScreen);
  map.bindKey(namedKeyIndex("Enter"), Chord::alt, fullScreen);

  const Binding up = Binding::toKey(namedKeyIndex("ArrowUp"));
  const Binding down = Binding::toKey(namedKeyIndex("ArrowDown"));
  const Binding left = Binding::toKey(namedKeyIndex("ArrowLeft"));
  const Binding right = Binding::toKey(namedKeyIndex("ArrowRight"));
  const Binding space = Binding::toKey(namedKeyIndex("Space"));
  map.bindPad(PadInput::dpadUp, up);
  map.bindPad(PadInput::dpadDown, down);
  map.bindPad(PadInput::dpadLeft, left);
  map.bindPad(PadInput::dpadRight, right);
  map.bindPad(PadInput::leftStickUp, up);
  map.bindPad(PadInput::leftStickDown, down);
  map.bindPad(PadInput::leftStickLeft, left);
  map.bindPad(PadInput::leftStickRight, right);
  map.bindPad(PadInput::south, space);
  map.bindPad(PadInput::east, space);
  map.bindPad(PadInput::west, space);
  map.bindPad(PadInput::north, space);
  map.bindPad(PadInput::back, Binding::toKey(namedKeyIndex("Escape")));
  map.bindPad(PadInput::start, Binding::toKey(namedKeyIndex("Pause")));
  return map;
}

constexpr InputMap InputMap::window() {
  InputMap map = standard();
  map.bindKey(namedKeyIndex("F1"), Chord::plain, Binding::toAction(HostAction::help));
  map.bindKey(namedKeyIndex("F5"), Chord::plain, Binding::toAction(HostAction::sendRun));
  const Binding screenshot = Binding::toAction(HostAction::screenshot);
  map.bindKey(namedKeyIndex("F12"), Chord::plain, screenshot);
  map.bindKey(namedKeyIndex("PrintScreen"), Chord::plain, screenshot);
  const Binding slower = Binding::toAction(HostAction::slower);
  const Binding faster = Binding::toAction(HostAction::faster);
  map.bindKey(namedKeyIndex("Minus"), Chord::ctrl, slower);
  map.bindKey(namedKeyIndex("NumpadSubtract"), Chord::ctrl, slower);
  map.bindKey(namedKeyIndex("Equal"), Chord::ctrl, faster);
  map.bindKey(namedKeyIndex("NumpadAdd"), Chord::ctrl, faster);
  return map;
}

}  // namespace tangleburr::hosts
