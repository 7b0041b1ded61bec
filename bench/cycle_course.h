#pragma once
// A closed course through the playfield that a snake can follow forever, a host that steers it
// along the course, and a game state laid out on it: the setting of the per-tick benchmarks.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/game.h"
#include "hosts/headless/null_host.h"

namespace tangleburr::bench {

struct Point {
  int x;
  int y;
};

// A Hamiltonian cycle of the rectangle [left, right] x [top, bottom] (an even number of rows):
// along the top row to the right, back and forth over the rows below (leaving out the left
// column), then up the left column to the start. Neighbours on the cycle are one pixel apart.
class CycleCourse {
 public:
  CycleCourse(int left, int top, int right, int bottom);

  const std::vector<Point>& points() const { return points_; }
  // The place of (x, y) on the course; -1 when it is off it.
  int indexOf(int x, int y) const;
  // The arrow's press code that takes a head at (x, y) to the next point of the course.
  std::uint8_t arrowFrom(int x, int y) const;

 private:
  std::vector<Point> points_;
  std::vector<int> index_;  // 320 x 200, -1 off the course
};

// A host for runTick alone: each latch read delivers the arrow that keeps the head on the
// course, the pause returns at once.
class CourseHost final : public hosts::NullHost {
 public:
  CourseHost(const CycleCourse& course, const game::GameState& state)
      : NullHost(43200), course_(course), state_(state) {}

  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override { return 57; }
  void pause(const KeyDelivery& /*deliver*/) override { delivered_ = false; }

 private:
  const CycleCourse& course_;
  const game::GameState& state_;
  bool delivered_ = false;
};

// A game in play with a snake of tailIndex + 1 points on the course, heading on along it; the
// food and the obstacles lie in the bottom strip of the playfield, which the course leaves free.
void layOnCourse(game::GameState& state, services::Services& services, const CycleCourse& course,
                 int tailIndex);

}  // namespace tangleburr::bench
