// The viewer's input strip: the key events of each tick read from a demo's bytes (arrows as
// glyphs, with or without the prefix, Escape, other keys, a prefix left at a tick's end), the
// page's text of them, and the strip in the band: the tick shown in the middle, its ends at the
// run's ends, a click on a cell giving its tick.

#include "viewer/input_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/demo.h"
#include "records/replay.h"

namespace tangleburr::hosts {
namespace {

using Kind = StripKey::Kind;

records::Demo fixture() {
  records::Demo demo;
  demo.timeOfDay = 68;
  demo.events = {
      {1, 57},  {1, 185},  // Space, pressed and released
      {5, 224}, {5, 72},   // Up
      {6, 224}, {6, 200},  // its release
      {7, 75},             // keypad 4: the same code as Left
      {8, 1},   {8, 129},  // Escape
      {9, 224},            // a prefix alone at a tick's end
      {10, 77},            // completed: Right
      {11, 30}, {11, 225}, {11, 29}, {11, 69}, {11, 225}, {11, 157}, {11, 197},  // A, Pause
      {12, 2},  {12, 224}, {12, 53},                                             // 1, keypad /
  };
  return demo;
}

TEST(InputStrip, ReadsEachTicksBytesAsKeys) {
  const records::Demo demo = fixture();
  const struct {
    std::uint32_t tick;
    std::vector<StripKey> keys;
  } cases[] = {
      {1, {{"Spc", Kind::press}, {"Spc", Kind::release}}},
      {2, {}},
      {5, {{"\u2191", Kind::press}}},
      {6, {{"\u2191", Kind::release}}},
      {7, {{"\u2190", Kind::press}}},
      {8, {{"Esc", Kind::escape}, {"Esc", Kind::release}}},
      {9, {}},
      {10, {{"\u2192", Kind::press}}},
      {11, {{"A", Kind::press}, {"Pau", Kind::press}}},
      {12, {{"1", Kind::press}, {"Num", Kind::press}}},
      {13, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stripKeysAt(demo, c.tick), c.keys) << "tick " << c.tick;
  }
  EXPECT_EQ(stripKeysText(demo, 5, 6),
            "5 p:\u2191\n6 r:\u2191\n7 p:\u2190\n8 e:Esc r:Esc\n10 p:\u2192\n");
  EXPECT_EQ(stripKeysText(demo, 2, 3), "");
}

// A band of the viewer on a short run whose keys are the fixture's.
class StripInBand : public ::testing::Test {
 protected:
  records::Demo demo = [] {
    records::Demo d = fixture();
    d.events.insert(d.events.begin() + 2, {2, 224});
    d.events.insert(d.events.begin() + 3, {2, 80});  // down on tick 2
    d.endTick = 120;
    return d;
  }();
  records::Replay replay{demo, demo.timeOfDay};
  Viewer viewer{replay, 60};
  ViewerBand band;

  std::uint32_t pixel(int x, int y) const {
    return band.pixels[static_cast<std::size_t>(y * band.width + x)];
  }
  int cellLeft(std::uint32_t tick) const {
    return band.strip.left + static_cast<int>(tick - band.strip.firstTick) * band.strip.cellWidth;
  }
};

TEST_F(StripInBand, ScrollsWithTheTickShownAndAClickGivesATick) {
  const std::uint32_t length = replay.timeline().length;
  ASSERT_GT(length, 60U);
  const struct {
    std::uint32_t shown;
    std::uint32_t first;
  } cases[] = {{0, 1}, {1, 1}, {5, 1}, {40, 40 - 11}, {length, length - 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    viewer.seek(c.shown);
    viewer.settle();
    drawViewerBand(viewer, 640, band);
    const ViewerBand::Strip& strip = band.strip;
    EXPECT_GE(strip.top, band.barBottom) << "under the timeline";
    EXPECT_LE(strip.bottom, band.height);
    EXPECT_EQ(strip.cellWidth, 27);
    EXPECT_EQ(strip.firstTick, c.first);
    EXPECT_EQ(strip.lastTick, std::min(length, c.first + 22));
    const int middle = (strip.top + strip.bottom) / 2;
    EXPECT_EQ(inputStripTick(band, cellLeft(strip.firstTick) + 1, middle), strip.firstTick);
    EXPECT_EQ(inputStripTick(band, cellLeft(strip.lastTick) + 26, middle), strip.lastTick);
    EXPECT_FALSE(inputStripTick(band, cellLeft(strip.lastTick) + 27, middle).has_value());
    EXPECT_FALSE(inputStripTick(band, cellLeft(strip.firstTick) + 1, strip.top - 1).has_value());
    if (c.shown > 0) {
      // The shown tick's cell has a frame of the position's colour.
      EXPECT_EQ(pixel(cellLeft(c.shown), strip.top - 1), 0xFFFFD040U);
    }
  }
}

TEST_F(StripInBand, DrawsTheArrowGlyphsInTheirCells) {
  viewer.seek(5);
  viewer.settle();
  drawViewerBand(viewer, 640, band);
  // Tick 2's cell holds the down arrow in white; tick 3's holds nothing but its ground.
  const auto whiteIn = [&](std::uint32_t tick) {
    int white = 0;
    for (int y = band.strip.top; y < band.strip.bottom; ++y) {
      for (int x = cellLeft(tick); x < cellLeft(tick) + band.strip.cellWidth; ++x) {
        white += pixel(x, y) == 0xFFFFFFFFU;
      }
    }
    return white;
  };
  EXPECT_GT(whiteIn(2), 6);
  EXPECT_EQ(whiteIn(3), 0);
  // At 1280 pixels every length doubles.
  drawViewerBand(viewer, 1280, band);
  EXPECT_EQ(band.strip.cellWidth, 54);
  EXPECT_EQ(band.strip.bottom - band.strip.top, 24);
}

}  // namespace
}  // namespace tangleburr::hosts
