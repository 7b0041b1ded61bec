#pragma once
// The Controls screen: the player's bindings and turning, changed from inside the game with the
// keyboard or a controller alone. A row per action, then the turning, Reset and Done; the
// arrows (or the d-pad, the stick) move through it, Enter, Space or a face button confirms, and
// Escape or Back cancels. Confirming an action's row asks for its input: the next key pressed
// takes the place of the action's keys, the next controller input that of its controller
// inputs; one that would leave another action without an input is refused with the reason,
// and nothing pressed within kWaitForInput leaves the action as it was. The changes are the
// screen's own until Done; a cancel drops them. Without a platform: a host hands it presses
// and draws its lines as an overlay over the presented picture.

#include <optional>
#include <string>
#include <vector>

#include "live_host/bindings.h"
#include "live_host/turning.h"

namespace tangleburr::hosts {

class ControlsScreen {
 public:
  static constexpr double kWaitForInput = 8000;  // milliseconds

  ControlsScreen(const Bindings& bindings, Turning turning, KeyNaming naming);

  enum class Outcome { open, done, cancelled };
  // An input went down (repeats are not told), at `now` milliseconds.
  Outcome press(Input input, double now);
  // What the time brings: a wait for an input that went on too long ends.
  void advance(double now);
  std::optional<double> nextDue() const;

  // What the screen shows, a line each, at most kWidth characters.
  std::vector<std::string> lines() const;
  static constexpr std::size_t kWidth = 38;

  // The screen's bindings and turning, which Done gives the host.
  const Bindings& bindings() const { return working_; }
  Turning turning() const { return turning_; }
  // The row chosen now, from 0, and whether the screen waits for an input.
  std::size_t row() const { return row_; }
  bool waitingForInput() const { return waitingSince_.has_value(); }

 private:
  enum class Move { none, up, down, left, right, confirm, cancel };
  Move moveOf(Input input) const;
  std::size_t rows() const;
  std::optional<Action> actionAt(std::size_t row) const;

  Bindings live_;  // as the screen opened: its own keys move through it
  Bindings working_;
  Turning turning_;
  KeyNaming naming_;
  std::size_t row_ = 0;
  std::optional<double> waitingSince_;
  std::string note_;  // the last refusal or change, until the next press
};

// F1's help: the keys of the host and of the game as the player's bindings have them, or a
// controller's inputs (for a player who opened it from one), at most ControlsScreen::kWidth
// characters a line.
std::vector<std::string> helpLines(const Bindings& bindings, Turning turning, KeyNaming naming,
                                   bool controller);

}  // namespace tangleburr::hosts
