#pragma once
// All of the game's data, in one record that lives for the whole run. Every number is a
// single-precision real holding a whole number, compared exactly.

#include <algorithm>
#include <array>
#include <cstddef>

namespace tangleburr::game {

inline constexpr int kBodyCapacity = 2001;  // body indices 0 to 2000
inline constexpr float kLargestTailIndex = 2000.0F;
inline constexpr int kObstacleCount = 10;
inline constexpr int kSpriteSize = 10;

// A 10x10 picture of colour indices, stored in an 11x11 table of which rows and columns 0 to 9
// are used: [row][column].
using Sprite = std::array<std::array<float, 11>, 11>;

inline constexpr float kUp = 1;
inline constexpr float kRight = 2;
inline constexpr float kDown = 3;
inline constexpr float kLeft = 4;

// One coordinate of the body's points, index 0 the head: a table of kBodyCapacity entries used
// as a std::array is. The entries are a window into a longer store, so that moving points one
// place towards the tail (shiftTowardsTail) can move the window's start instead of the points.
class BodyTable {
 public:
  using value_type = float;
  using iterator = float*;
  using const_iterator = const float*;

  float& operator[](std::size_t index) { return store_[start_ + index]; }
  const float& operator[](std::size_t index) const { return store_[start_ + index]; }
  float* data() { return store_.data() + start_; }
  const float* data() const { return store_.data() + start_; }
  iterator begin() { return data(); }
  iterator end() { return data() + kBodyCapacity; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + kBodyCapacity; }
  static constexpr std::size_t size() { return kBodyCapacity; }
  void fill(float value) { std::fill(begin(), end(), value); }
  friend bool operator==(const BodyTable& a, const BodyTable& b) {
    return std::equal(a.begin(), a.end(), b.begin());
  }

  // Entries 0 to tail - 1 to places 1 to tail, as std::copy_backward does; entry 0 and the
  // entries above tail keep their values. Costs the copy of whichever is fewer: the entries
  // that move, or, when the window's start moves back a place instead, the entries above tail,
  // which must then be moved back.
  void shiftTowardsTail(std::size_t tail) {
    if (tail == 0) {
      return;
    }
    if (2 * tail < kBodyCapacity) {
      std::copy_backward(begin(), begin() + static_cast<long>(tail),
                         begin() + static_cast<long>(tail) + 1);
      return;
    }
    if (start_ == 0) {
      // The window has reached the store's beginning: back to its end, once in kSpare moves.
      std::copy_backward(begin(), end(), store_.end());
      start_ = kSpare;
    }
    --start_;
    // Every entry now reads as the one before it did; entry 0 and the entries above tail read
    // as they did, from one place further on (the old last entry is still behind the window).
    store_[start_] = store_[start_ + 1];
    std::copy(begin() + static_cast<long>(tail) + 2, end() + 1,
              begin() + static_cast<long>(tail) + 1);
  }

 private:
  static constexpr std::size_t kSpare = 4096;
  std::array<float, kSpare + kBodyCapacity> store_{};
  std::size_t start_ = kSpare;
};

struct GameState {
  BodyTable bodyX;
  BodyTable bodyY;
  Sprite foodSprite{};
  Sprite obstacleSprite{};
  std::array<float, 11> obstacleX{};
  std::array<float, 11> obstacleY{};
  float tailIndex = 0;
  float direction = 0;
  float score = 0;
  float alive = 0;
  float foodX = 0;
  float foodY = 0;
  float scanCode = 0;
};

}  // namespace tangleburr::game
