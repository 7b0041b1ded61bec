#pragma once
// A game controller as keyboard bytes of set 1, for one controller: the d-pad and the left
// stick give the arrow keys' press and release codes (the cursor block's, after the prefix
// 224), one direction at a time; a face button gives Space, Back gives Escape and Start gives
// the Pause key. The newest direction wins: pressing a second one releases the first, and
// letting the newer go presses the older again if it is still held. The stick has a dead zone
// around its centre and a margin on the diagonals, so that it neither twitches nor flips
// between two directions. The bytes go to the latch as the keyboard's do, and demos record them
// alike.

#include <cstdint>
#include <vector>

namespace tangleburr::hosts {

enum class PadButton {
  south,  // A on most pads
  east,
  west,
  north,
  back,  // Back or Select
  start,
  dpadUp,
  dpadDown,
  dpadLeft,
  dpadRight,
  other,  // shoulders, stick clicks, the guide button: nothing
};

enum class PadAxis { leftX, leftY, other };

class GamepadKeys {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // The bytes a button sends when it goes down or up.
  Bytes button(PadButton button, bool down);
  // The bytes a move of an axis sends; values from -32768 to 32767, negative left and up.
  Bytes axis(PadAxis axis, int value);
  // The controller went away: the release of everything it held.
  Bytes releaseAll();

  // Stick positions nearer the centre than this, on both axes, point nowhere; a direction once
  // taken holds down to kStickLeave.
  static constexpr int kStickEnter = 12000;
  static constexpr int kStickLeave = 9000;

 private:
  enum Direction : std::uint8_t { noDirection, upward, downward, leftward, rightward };
  enum Source : std::uint8_t { padUp, padDown, padLeft, padRight, stick, kSources };

  void setSource(Source source, Direction direction, Bytes& bytes);
  void update(Bytes& bytes);
  Direction stickDirection() const;

  Direction held_[kSources]{};           // what each source points at now
  std::uint32_t heldSince_[kSources]{};  // when it began to, for the newest to win
  std::uint32_t clock_ = 0;
  Direction sent_ = noDirection;  // the arrow whose press the game got last
  int stickX_ = 0;
  int stickY_ = 0;
  int faceButtonsDown_ = 0;
  bool backDown_ = false;
};

}  // namespace tangleburr::hosts
