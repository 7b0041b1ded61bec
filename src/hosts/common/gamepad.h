#pragma once
// A game controller's buttons and axes as the actions they are bound to (hosts/common/bindings.h),
// for one controller: by default the d-pad and the left stick steer, a face button starts,
// Back is Escape, Start the Pause key, the shoulders help and the Controls screen. The four
// directions go one at a time and the newest wins: pressing a second one lets the first go, and
// letting the newer go presses the older again if it is still held. A stick has a dead zone
// around its centre and a margin on the diagonals, so that it neither twitches nor flips between
// two directions; a trigger counts as pressed past the same dead zone. Two inputs of one action
// press it once and release it with the last.

#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/common/bindings.h"

namespace tangleburr::hosts {

class GamepadKeys {
 public:
  using Events = std::vector<ActionEvent>;

  // The bindings are read at each event; nullptr: the defaults.
  explicit GamepadKeys(const Bindings* bindings = nullptr) : bindings_(bindings) {}

  // The action events a button sends when it goes down or up.
  Events button(PadButton button, bool down);
  // The events a move of an axis sends; values from -32768 to 32767, negative left and up, a
  // trigger from 0.
  Events axis(PadAxis axis, int value);
  // The controller went away (or the bindings change): the release of everything it held.
  Events releaseAll();

  // Stick positions nearer the centre than this, on both axes, point nowhere; a direction once
  // taken holds down to kStickLeave.
  static constexpr int kStickEnter = 12000;
  static constexpr int kStickLeave = 9000;

 private:
  struct Held {
    Input input;
    std::uint32_t since;  // for the newest to win
  };
  void setHeld(Input input, bool held);
  void update(Events& events);
  // The input a stick points at now, if any, from its two axes and the one it pointed at.
  static std::optional<Input> stickInput(PadAxis across, PadAxis vertical, int x, int y,
                                         std::optional<Input> current);

  const Bindings* bindings_;
  std::vector<Held> held_;  // the inputs held now, oldest first
  std::uint32_t clock_ = 0;
  std::optional<Action> sentDirection_;  // the direction whose press the game got last
  std::uint32_t downSince_[kActions]{};  // when each other action went down; 0: up
  int axes_[kPadAxes]{};
};

}  // namespace tangleburr::hosts
