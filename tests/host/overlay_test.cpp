// The host's overlay on plain pixel buffers: the glyphs of the character font, where the panels
// go, and that nothing outside them changes; and the scaler's rows written again from under it.

#include "picture/overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "services/character_font.h"

namespace tangleburr::hosts {
namespace {

using Pixels = std::vector<std::uint32_t>;

// Rows lie end to end here, so the pitch equals the width. The canvas only points into the vector,
// which must outlive it and keep its size.
OverlayCanvas canvasOf(Pixels& pixels, int width, int height) {
  return OverlayCanvas{pixels.data(), static_cast<std::size_t>(width), width, height};
}

// The right and bottom edges are outside: a box at x 3 with width 2 holds columns 3 and 4. Boxes
// that touch therefore share no pixel.
bool inside(const PictureRect& box, int x, int y) {
  return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
}

TEST(Overlay, TextBecomesTheFontsCharacters) {
  const struct {
    std::string text;
    std::vector<std::uint8_t> characters;
  } cases[] = {
      {"PAUSED", {'P', 'A', 'U', 'S', 'E', 'D'}},
      {"a \u2014 b", {'a', ' ', 0xC4, ' ', 'b'}},
      {"play \u00b7 F1", {'p', 'l', 'a', 'y', ' ', 0xFA, ' ', 'F', '1'}},
      {"\u2190\u2191\u2192\u2193", {0x1B, 0x18, 0x1A, 0x19}},
      {"\u00e9\xff\x80", {'?', '?', '?'}},  // outside the table, and broken UTF-8
      {"\xe2\x80", {'?'}},                  // cut short
  };
  // The broken cases fix how many question marks come out: a valid character outside the table
  // gives one, a stray byte gives one each, and a sequence cut short gives one for both its bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(codePage437(c.text), c.characters) << c.text;
  }
}

TEST(Overlay, DrawsEachGlyphsSetPixelsAtTheScale) {
  const int width = 40;
  const int height = 30;
  Pixels pixels(static_cast<std::size_t>(width * height), 0xFF102030U);
  // Two glyphs of 8 by 8 at scale 2 cover columns 3 to 34 and rows 5 to 20, which leaves
  // background on all four sides to show a stray write.
  drawText(canvasOf(pixels, width, height), 3, 5, 2, {'A', 0xC4}, 0xFFFFFFU);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool set = false;
      const int gx = (x - 3) / 2;
      const int gy = (y - 5) / 2;
      // The test on x and y is needed because division rounds towards zero: x = 2 gives gx = 0, as
      // if it lay in the first glyph.
      if (x >= 3 && y >= 5 && gx < 16 && gy < 8) {
        const std::uint8_t character = gx < 8 ? 'A' : 0xC4;
        // The font has eight bytes for each character, one a row from the top, with the leftmost
        // pixel in the highest bit. Column gx = 8 starts the second glyph, again at bit 0x80.
        const std::uint8_t bits = services::characterFont[static_cast<std::size_t>(character) * 8 +
                                                          static_cast<std::size_t>(gy)];
        set = (bits & (0x80U >> (gx % 8))) != 0;
      }
      // The colour was passed without alpha, yet set pixels must come out opaque.
      ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)], set ? 0xFFFFFFFFU : 0xFF102030U)
          << x << "," << y;
    }
  }
}

TEST(Overlay, PanelsStayInsideTheirBoxesAndTheBoxesInsideThePicture) {
  const Overlay overlay{{
      {{"pace 70 ticks a second"}, OverlayPlace::top},
      {{"TANGLEBURR \u2014 the controls", "", "arrows, keypad 8 4 6 2  steer",
        "Ctrl+-, Ctrl+=   slower, faster", "press a key to go back"},
       OverlayPlace::centre},
      {{"watching a demo \u00b7 game 12 \u00b7 tick 123456"}, OverlayPlace::bottom},
  }};
  for (const auto& [width, height] :
       {std::pair{320, 240}, std::pair{640, 480}, std::pair{1280, 960}, std::pair{1920, 1440}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    const std::vector<PictureRect> boxes = overlayBoxes(overlay, width, height);
    ASSERT_EQ(boxes.size(), 3U);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_GE(boxes[i].x, 0);
      EXPECT_GE(boxes[i].y, 0);
      EXPECT_LE(boxes[i].x + boxes[i].width, width);
      EXPECT_LE(boxes[i].y + boxes[i].height, height);
      if (i > 0) {
        // The edges may be equal, since a box's bottom row is not part of it.
        EXPECT_LE(boxes[i - 1].y + boxes[i - 1].height, boxes[i].y) << "in order, apart";
      }
    }
    const std::uint32_t background = 0xFF2468ACU;
    Pixels pixels(static_cast<std::size_t>(width * height), background);
    const RowSpan rows = drawOverlay(overlay, canvasOf(pixels, width, height));
    // One span runs from the top of the first box to the bottom of the last, gaps included.
    EXPECT_EQ(rows, (RowSpan{boxes.front().y, boxes.back().y + boxes.back().height}));
    std::size_t changedInside = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool changed = pixels[static_cast<std::size_t>(y * width + x)] != background;
        const bool boxed =
            inside(boxes[0], x, y) || inside(boxes[1], x, y) || inside(boxes[2], x, y);
        // This holds one way only, as a box may keep pixels unchanged; the count below makes sure
        // that something was drawn.
        ASSERT_TRUE(boxed || !changed) << x << "," << y;
        changedInside += changed ? 1 : 0;
      }
    }
    EXPECT_GT(changedInside, 0U);
  }
  Pixels none(16, 7);
  // An overlay without panels gives an empty span and must leave the buffer alone.
  EXPECT_TRUE(drawOverlay(Overlay{}, canvasOf(none, 4, 4)).empty());
  EXPECT_EQ(none, Pixels(16, 7));
}

TEST(Overlay, TheScalerWritesTheRowsUnderAnOverlayAgain) {
  // A screen of stripes, scaled to a size with blended rows, with and without an own output.
  std::vector<std::uint8_t> screen(services::kScreenBytes);
  for (std::size_t i = 0; i < screen.size(); ++i) {
    // Neighbouring rows differ by 7 and the value changes every third column, so a row written
    // back in the wrong place shows. Large sums wrap to a byte: row 37 starts at 259, which is 3.
    screen[i] = static_cast<std::uint8_t>((i / 320) * 7 + (i % 320) / 3);
  }
  std::array<services::Rgb6, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // The palette's parts are six bits wide, so each is kept below 64.
    palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i / 4) % 64),
                  static_cast<std::uint8_t>((i * 5) % 64)};
  }
  const Colours colours = paletteColours(palette.data());
  const Overlay overlay{{{{"PAUSED \u2014 press a key"}, OverlayPlace::centre}}};
  const int width = 800;
  const int height = 600;
  SharpScaler scaler;
  scaler.resize(width, height);
  ASSERT_TRUE(scaler.update(screen.data(), colours));
  // Copied before the overlay is drawn, because drawing goes straight into the scaler's own
  // output.
  const Pixels clean(scaler.output(), scaler.output() + width * height);
  const RowSpan rows = drawOverlay(
      overlay, OverlayCanvas{scaler.output(), static_cast<std::size_t>(width), width, height});
  ASSERT_FALSE(rows.empty());
  // Without a visible change the last comparison would pass even if no row were written again.
  ASSERT_NE(Pixels(scaler.output(), scaler.output() + width * height), clean);
  // Only the rows are passed, so the scaler must work from what its last update left in it.
  scaler.rewriteRows(rows.first, rows.end);
  EXPECT_EQ(Pixels(scaler.output(), scaler.output() + width * height), clean);

  // Into a target of its own pitch, as a texture's pixels are.
  const std::size_t pitch = width + 16;
  Pixels target(pitch * height, 0);
  SharpScaler direct;
  // Without an output of its own, this scaler is handed the target and its pitch on each call.
  direct.resize(width, height, false);
  ASSERT_TRUE(direct.update(screen.data(), colours, target.data(), pitch));
  const Pixels written = target;
  const RowSpan drawn = drawOverlay(overlay, OverlayCanvas{target.data(), pitch, width, height});
  direct.rewriteRows(drawn.first, drawn.end, target.data(), pitch);
  // The whole buffer is compared, including the 16 spare pixels at the end of each row.
  EXPECT_EQ(target, written);
}

}  // namespace
}  // namespace tangleburr::hosts
