#pragma once
// Turning the snake by two keys or by one switch. The game reads arrows, each a heading; a player
// who turns by two keys (a quarter to the left or to the right of the heading) or by one switch
// (each press a quarter clockwise, a long press Escape) gets the arrow that the turn comes to, so
// that the latch, and the demo that records it, hold arrows as ever. The heading is the one the
// last tick left, read from its trace line: a host never looks at the game's state.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "live_host/bindings.h"
#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

enum class Turning : std::uint8_t {
  absolute,   // the arrows as the game reads them
  twoKeys,    // left and right turn the snake a quarter to its left or right
  oneSwitch,  // right's inputs turn it clockwise; held for kLongPress, Escape
};

std::string_view turningName(Turning turning);  // "absolute", "two-keys", "one-switch"
std::optional<Turning> turningNamed(std::string_view name);

// The snake's heading as the trace gives it: the game's direction, 1 to 4 clockwise from up.
enum class Heading : std::uint8_t { up = 1, right = 2, down = 3, left = 4 };

// The heading that a trace line leaves: a tick's direction ("tick N scan direction ..."), right
// for a game's line (every game starts heading right); nothing for another line or a direction
// that is no heading.
std::optional<Heading> headingOfTraceLine(std::string_view line);

// Whether the mode turns the action by the heading: left and right in two-keys, right in
// one-switch.
bool turns(Turning turning, Action action);

// The action that reaches the game when `action` is done with the snake heading `heading`: in
// two-keys, left and right become the arrows a quarter to the heading's left and right; in
// one-switch, right becomes the arrow a quarter clockwise. Every other action stays as it is.
Action turnedAction(Turning turning, Action action, Heading heading);

// The turning of a live host's inputs, an action event at a time: a press is turned by the
// heading of that moment, and its repeats and its release are those of the arrow it became, so
// that a press turns the snake once however long it is held. Times are the host's, in
// milliseconds of any steady clock.
class Steering {
 public:
  // How long one-switch's switch is held to be Escape.
  static constexpr double kLongPress = 1000;

  explicit Steering(Turning turning = Turning::absolute) : turning_(turning) {}
  Turning turning() const { return turning_; }
  // A new mode: what is held now comes up first.
  std::vector<ActionEvent> setTurning(Turning turning);
  // The heading the last tick left (from its trace line); right before the first.
  void setHeading(Heading heading) { heading_ = heading; }

  // An action went down (a repeat: down again) or up; the events that reach the game for it.
  std::vector<ActionEvent> event(const ActionEvent& event, double now);
  // What the time brings: a one-switch press held for kLongPress, which is Escape's press then.
  // Its release waits for the switch's (or releaseAll): handed over together, both would reach
  // one latch read, and the game would see only the release.
  std::vector<ActionEvent> advance(double now);
  // When advance has something to do next, if ever.
  std::optional<double> nextDue() const;
  // Everything held comes up (the keyboard or the controller was lost).
  std::vector<ActionEvent> releaseAll();

 private:
  Turning turning_;
  Heading heading_ = Heading::right;
  // What each turning action's press became, while it is held.
  std::optional<Action> held_[kActions];
  std::optional<double>
      switchDownAt_;         // one-switch: the switch's press, until Escape or its release
  bool escapeHeld_ = false;  // the long press's Escape, released with the switch
};

// Steering on a live host's key bytes, as they go to the latch: an arrow's event (the cursor
// block's or the keypad's) that the mode turns becomes the arrow it comes to; every other byte
// goes on as it came, and in absolute mode every byte does.
class TurningBytes {
 public:
  using Bytes = std::vector<std::uint8_t>;

  explicit TurningBytes(Turning turning = Turning::absolute) : steering_(turning) {}
  Turning turning() const { return steering_.turning(); }
  // A new mode: the arrow that a held turn became comes up first.
  Bytes setTurning(Turning turning);
  void setHeading(Heading heading) { steering_.setHeading(heading); }

  // One key event's bytes (or several whole events'), at `now` milliseconds.
  Bytes feed(const Bytes& bytes, double now);
  // What the time brings (one-switch's long press) and when it brings something next.
  Bytes advance(double now);
  std::optional<double> nextDue() const { return steering_.nextDue(); }

 private:
  Steering steering_;
  SetOneReader reader_;
  Bytes pending_;  // the bytes of the event being read
};

}  // namespace tangleburr::hosts
