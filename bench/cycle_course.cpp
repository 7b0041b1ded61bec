#include "bench/cycle_course.h"

#include <stdexcept>

namespace tangleburr::bench {

CycleCourse::CycleCourse(int left, int top, int right, int bottom)
    : index_(static_cast<std::size_t>(services::kScreenBytes), -1) {
  if ((bottom - top + 1) % 2 != 0 || right - left < 2) {
    throw std::invalid_argument("a cycle course needs an even number of rows");
  }
  for (int x = left; x <= right; ++x) {
    points_.push_back({x, top});
  }
  for (int y = top + 1; y <= bottom; ++y) {
    const bool leftwards = (y - top) % 2 == 1;
    for (int k = 0; k < right - left; ++k) {
      points_.push_back({leftwards ? right - k : left + 1 + k, y});
    }
  }
  for (int y = bottom; y > top; --y) {
    points_.push_back({left, y});
  }
  for (std::size_t i = 0; i < points_.size(); ++i) {
    index_[static_cast<std::size_t>(points_[i].y * services::kScreenWidth + points_[i].x)] =
        static_cast<int>(i);
  }
}

int CycleCourse::indexOf(int x, int y) const {
  if (x < 0 || x >= services::kScreenWidth || y < 0 || y >= services::kScreenHeight) {
    return -1;
  }
  return index_[static_cast<std::size_t>(y * services::kScreenWidth + x)];
}

std::uint8_t CycleCourse::arrowFrom(int x, int y) const {
  const int here = indexOf(x, y);
  if (here < 0) {
    return 57;  // off the course: a key that steers nowhere
  }
  const Point next = points_[(static_cast<std::size_t>(here) + 1) % points_.size()];
  if (next.y < y) {
    return 72;
  }
  if (next.y > y) {
    return 80;
  }
  return next.x > x ? 77 : 75;
}

std::optional<std::uint8_t> CourseHost::pollKeyByte() {
  if (delivered_) {
    return std::nullopt;
  }
  delivered_ = true;
  return course_.arrowFrom(static_cast<int>(state_.bodyX[0]), static_cast<int>(state_.bodyY[0]));
}

void layOnCourse(game::GameState& state, services::Services& services, const CycleCourse& course,
                 int tailIndex) {
  const auto& points = course.points();
  if (static_cast<std::size_t>(tailIndex) + 1 >= points.size()) {
    throw std::invalid_argument("the course is too short for the snake");
  }
  game::loadSprites(state);
  game::resetGame(state);
  state.tailIndex = static_cast<float>(tailIndex);
  // The head at the course's point tailIndex, the tail at its start.
  for (int i = 0; i <= tailIndex; ++i) {
    const Point p = points[static_cast<std::size_t>(tailIndex - i)];
    state.bodyX[static_cast<std::size_t>(i)] = static_cast<float>(p.x);
    state.bodyY[static_cast<std::size_t>(i)] = static_cast<float>(p.y);
  }
  const Point head = points[static_cast<std::size_t>(tailIndex)];
  const Point after = points[static_cast<std::size_t>(tailIndex) + 1];
  state.direction = after.x > head.x   ? game::kRight
                    : after.x < head.x ? game::kLeft
                    : after.y > head.y ? game::kDown
                                       : game::kUp;
  state.foodX = 270;
  state.foodY = 155;
  for (std::size_t i = 0; i < game::kObstacleCount; ++i) {
    state.obstacleX[i] = 35 + 22 * static_cast<float>(i);
    state.obstacleY[i] = 155;
  }
  services::seedRandom(services, 43200.0);
  services::setScreenMode(services, 13);
  services::clearScreen(services);
  game::drawObstacles(state, services);
}

}  // namespace tangleburr::bench
