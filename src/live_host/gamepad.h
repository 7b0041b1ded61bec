#pragma once
// A game controller as keyboard bytes of set 1, for one controller, by the input map's pad
// entries (input_map.h): by default the d-pad and the left stick give the arrow keys' press and
// release codes (the cursor block's, after the prefix 224), a face button gives Space, Back gives
// Escape and Start gives the Pause key. The arrows go one at a time and the newest wins: pressing
// a second direction releases the first, and letting the newer go presses the older again if it
// is still held. Several inputs bound to one other key are one key: the first down presses it,
// the last up releases it. An input bound to a host action gives that action when it goes down.
// A stick has a dead zone around its centre and a margin on the diagonals, so that it neither
// twitches nor flips between two directions. The bytes go to the latch as the keyboard's do, and
// demos record them alike.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "live_host/input_map.h"

namespace tangleburr::hosts {

using PadButton = PadInput;  // a button: the inputs from south to touchpad

enum class PadAxis { leftX, leftY, rightX, rightY, leftTrigger, rightTrigger, other };

class GamepadKeys {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // `map` outlives the object; it may change between two calls.
  explicit GamepadKeys(const InputMap& map = kStandardMap) : map_(&map) {}

  // The bytes a button sends when it goes down or up.
  Bytes button(PadButton button, bool down);
  // The bytes a move of an axis sends; values from -32768 to 32767, negative left and up (a
  // trigger from 0 to 32767).
  Bytes axis(PadAxis axis, int value);
  // The controller went away: the release of everything it held.
  Bytes releaseAll();
  // The host actions that inputs gave since the last call, oldest first.
  std::vector<HostAction> takeActions();

  // Stick positions nearer the centre than this, on both axes, point nowhere; a direction once
  // taken holds down to kStickLeave. A trigger is down from kStickEnter to kStickLeave alike.
  static constexpr int kStickEnter = 12000;
  static constexpr int kStickLeave = 9000;

 private:
  static constexpr InputMap kStandardMap = InputMap::standard();

  struct Stick {
    int x = 0;
    int y = 0;
    std::size_t first;  // the place of its up direction among the inputs: up, down, left, right
  };
  // Makes the input down or up; a change sends what its binding says, but for the arrows, which
  // updateArrow sends once the call's inputs have changed.
  void set(PadInput input, bool down, Bytes& bytes);
  void stickMoved(Stick& stick, Bytes& bytes);
  // The input of the stick's direction that is down now, if any.
  std::optional<std::size_t> stickDirection(const Stick& stick) const;
  // Sends the press of the newest arrow held, after the release of the one sent before.
  void updateArrow(Bytes& bytes);

  const InputMap* map_;
  std::array<Binding, kPadInputs> down_{};  // what each input that is down was bound to
  std::array<std::uint32_t, kPadInputs> downSince_{};
  std::uint32_t clock_ = 0;
  std::optional<std::size_t> arrowSent_;  // the arrow key whose press the game got last
  std::array<std::uint8_t, InputMap::kKeys> holding_{};  // how many inputs hold each other key
  Stick left_{0, 0, static_cast<std::size_t>(PadInput::leftStickUp)};
  Stick right_{0, 0, static_cast<std::size_t>(PadInput::rightStickUp)};
  std::vector<HostAction> actions_;
};

}  // namespace tangleburr::hosts
