// A raced run's ghost over the presented picture: an outline of the ghost's pixels where their
// neighbours are none, whole squares where the picture is small, the split in the corner left of
// the score line, and the rows touched; nothing else of the picture changes.

#include "picture/ghost_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "services/host.h"

namespace tangleburr::hosts {
namespace {

constexpr std::uint32_t kGround = 0xFF102030U;

struct Picture {
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w * h), kGround) {}
  OverlayCanvas canvas() { return {pixels.data(), static_cast<std::size_t>(width), width, height}; }
  bool touched(int x, int y) const {
    return pixels[static_cast<std::size_t>(y * width + x)] != kGround;
  }
};

std::vector<std::uint8_t> litAt(std::initializer_list<std::pair<int, int>> points) {
  std::vector<std::uint8_t> lit(services::kScreenBytes, 0);
  for (const auto& [x, y] : points) {
    lit[static_cast<std::size_t>(y * services::kScreenWidth + x)] = 1;
  }
  return lit;
}

std::vector<std::uint32_t> pointsOf(const std::vector<std::uint8_t>& lit) {
  std::vector<std::uint32_t> points;
  for (std::size_t at = 0; at < lit.size(); ++at) {
    if (lit[at] != 0) {
      points.push_back(static_cast<std::uint32_t>(at));
    }
  }
  return points;
}

TEST(GhostLayer, OutlinesTheGhostsPixelsAndTouchesNothingElse) {
  // Two pixels side by side, and one below the right one, at four times the screen's size.
  const std::vector<std::uint8_t> lit = litAt({{100, 50}, {101, 50}, {101, 51}});
  Picture picture(1280, 800);
  const std::vector<std::uint32_t> points = pointsOf(lit);
  const RowSpan rows =
      drawGhostOutline({lit.data(), points.data(), points.size(), 1, ""}, picture.canvas());
  EXPECT_EQ(rows, (RowSpan{200, 208}));
  const struct {
    int x;
    int y;
    bool touched;
  } cases[] = {
      {400, 200, true},   // (100, 50)'s top left corner
      {401, 201, false},  // its inside
      {403, 202, false},  // its right side, which meets (101, 50)
      {400, 203, true},   // its bottom, where nothing lies below
      {404, 200, true},   // (101, 50)'s top
      {406, 203, false},  // its bottom, which meets (101, 51)
      {407, 205, true},   // (101, 51)'s right side
      {405, 204, false},  // (101, 51)'s inside
      {399, 200, false},  // left of the ghost
      {408, 204, false},  // right of it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(picture.touched(c.x, c.y), c.touched) << c.x << ", " << c.y;
  }
  int touched = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      touched += picture.touched(x, y) && (y < 200 || y >= 208 || x < 400 || x >= 408);
    }
  }
  EXPECT_EQ(touched, 0) << "pixels touched beyond the ghost's squares";
}

TEST(GhostLayer, FillsWholeSquaresOnASmallPicture) {
  const std::vector<std::uint8_t> lit = litAt({{10, 40}, {11, 40}});
  Picture picture(640, 400);
  const std::vector<std::uint32_t> points = pointsOf(lit);
  EXPECT_EQ(drawGhostOutline({lit.data(), points.data(), points.size(), 1, ""}, picture.canvas()),
            (RowSpan{80, 82}));
  for (int y = 80; y < 82; ++y) {
    for (int x = 20; x < 24; ++x) {
      EXPECT_TRUE(picture.touched(x, y)) << x << ", " << y;
    }
  }
  EXPECT_FALSE(picture.touched(24, 80));
}

TEST(GhostLayer, SaysTheSplitAboveThePlayfieldLeftOfTheScore) {
  for (const int width : {320, 640, 1280}) {
    SCOPED_TRACE(width);
    Picture picture(width, width * 200 / 320);
    const RowSpan rows = drawRaceSplit("end: score 12 (ghost 15), +1234 ticks", picture.canvas());
    const int roomRows = 28 * picture.height / 200;
    const int roomColumns = 110 * width / 320;
    EXPECT_EQ(rows.first, width / 640 > 1 ? width / 640 : 1);
    EXPECT_LE(rows.end, roomRows);
    bool any = false;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (picture.touched(x, y)) {
          any = true;
          EXPECT_LT(x, roomColumns) << "over the score line at " << x << ", " << y;
          EXPECT_LT(y, roomRows) << "over the playfield at " << x << ", " << y;
        }
      }
    }
    EXPECT_TRUE(any);
  }
}

}  // namespace
}  // namespace tangleburr::hosts
