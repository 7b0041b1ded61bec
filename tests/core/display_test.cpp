// The display and text services.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "scripted_host.h"

#ifdef TANGLEBURR_REFERENCE_FONT
#include TANGLEBURR_REFERENCE_FONT  // static unsigned char gfxPrimitivesFontdata[2048]
#endif

namespace tangleburr::coretest {
namespace {

using services::DisplayState;
using services::IllegalFunctionCall;
using services::Rgb6;

// Services calls are made on a scripted host, and the pixels, palette, cursor and text colour they
// leave in DisplayState are then read back. TextModeTest starts before any mode switch, to test
// the switch itself and the refusal to draw without it; DisplayTest starts with the graphics
// screen already open. The palette and font tests compare constant tables and need no host. Text
// rows and columns count from 1 and pixels from 0, so the cell at row r, column c has its corner
// at x = 8 * (c - 1), y = 8 * (r - 1).
bool same(const Rgb6& a, const Rgb6& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool isDefaultPalette(const std::array<Rgb6, 256>& palette) {
  // This form of std::equal takes its length from the first range, so defaultPalette must hold at
  // least 256 entries.
  return std::equal(palette.begin(), palette.end(), services::defaultPalette.begin(), same);
}

class TextModeTest : public ::testing::Test {
 protected:
  ScriptedHost host;
  DisplayState display;
  // Members are built in the order they are declared, so this one stays below the host and display
  // it is given.
  services::Services services{host, display};
};

TEST_F(TextModeTest, FirstModeSwitchSetsUpTheScreen) {
  // Values that differ from the expected ones go in first, so that the checks below pass only if
  // the switch itself wrote the pixels, palette and cursor.
  display.screenPixels.fill(77);
  display.palette.fill(Rgb6{1, 2, 3});
  display.cursorRow = 5;
  display.cursorColumn = 9;

  services::setScreenMode(services, 13);

  EXPECT_EQ(display.screenMode, 13);
  for (const std::uint8_t pixel : display.screenPixels) {
    ASSERT_EQ(pixel, 0);
  }
  EXPECT_TRUE(isDefaultPalette(display.palette));
  EXPECT_EQ(display.cursorRow, 1);
  EXPECT_EQ(display.cursorColumn, 1);
  EXPECT_EQ(display.textColour, 15);
  EXPECT_EQ(host.screensOpened, 1);
  // The host is handed the addresses of the display's own arrays, not of copies, so the display
  // must outlive its use of the view.
  EXPECT_EQ(host.openedView.pixels, display.screenPixels.data());
  EXPECT_EQ(host.openedView.palette, display.palette.data());
}

TEST_F(TextModeTest, MachineWithoutTheGraphicsScreenFailsAndKeepsItsMode) {
  // The 77 shows the order of work in the switch: a refusal by the host must come before any pixel
  // is blanked or the mode is changed.
  host.offersGraphics = false;
  display.screenPixels.fill(77);
  EXPECT_THROW(services::setScreenMode(services, 13), IllegalFunctionCall);
  EXPECT_EQ(display.screenMode, services::kStartupTextMode);
  EXPECT_EQ(display.screenPixels[0], 77);
}

TEST_F(TextModeTest, DrawingNeedsTheGraphicsMode) {
  EXPECT_THROW(services::plotPixel(services, 5, 5, 1), IllegalFunctionCall);
  EXPECT_THROW(services::drawLine(services, 0, 0, 10, 0, 1, 0xFFFF), IllegalFunctionCall);
  // The refusal has to come before the first write: a call that drew and then threw would leave a
  // pixel set here.
  for (const std::uint8_t pixel : display.screenPixels) {
    ASSERT_EQ(pixel, 0);
  }
}

TEST(DefaultPalette, IsTheVgaDefault) {
  const auto& palette = services::defaultPalette;
  // Components run from 0 to 63, in steps of 21 for these sixteen. Entry 6 breaks the pattern: it
  // is brown (42, 21, 0), not the dark yellow (42, 42, 0).
  const std::array<Rgb6, 16> sixteen = {{{0, 0, 0},
                                         {0, 0, 42},
                                         {0, 42, 0},
                                         {0, 42, 42},
                                         {42, 0, 0},
                                         {42, 0, 42},
                                         {42, 21, 0},
                                         {42, 42, 42},
                                         {21, 21, 21},
                                         {21, 21, 63},
                                         {21, 63, 21},
                                         {21, 63, 63},
                                         {63, 21, 21},
                                         {63, 21, 63},
                                         {63, 63, 21},
                                         {63, 63, 63}}};
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_TRUE(same(palette[i], sixteen[i])) << "entry " << i;
  }
  // The steps of the grey ramp are uneven (5, then 3, later 7), so the values are listed, not
  // computed.
  const std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_TRUE(same(palette[16 + i], Rgb6{greys[i], greys[i], greys[i]})) << "entry " << 16 + i;
  }
  // The first blue, red and green of each of the nine hue blocks.
  const std::pair<std::size_t, Rgb6> hues[] = {
      {32, {0, 0, 63}},    {40, {63, 0, 0}},    {48, {0, 63, 0}},    {56, {31, 31, 63}},
      {80, {45, 45, 63}},  {104, {0, 0, 28}},   {112, {28, 0, 0}},   {120, {0, 28, 0}},
      {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},   {184, {16, 0, 0}},
      {192, {0, 16, 0}},   {200, {8, 8, 16}},   {224, {11, 11, 16}},
  };
  // The blocks hold 24 entries each from 32 on, with red 8 and green 16 after the block's blue:
  // 32, 40 and 48, then 56 starts the next. The strongest component is 63 in the first three
  // blocks, 28 in the next three and 16 in the last three.
  for (const auto& [index, colour] : hues) {
    EXPECT_TRUE(same(palette[index], colour)) << "entry " << index;
  }
  // Nine blocks of 24 from entry 32 end at 32 + 216 = 248, which leaves eight black entries.
  for (std::size_t i = 248; i < 256; ++i) {
    EXPECT_TRUE(same(palette[i], Rgb6{0, 0, 0})) << "entry " << i;
  }
  // This covers the entries not listed above: a component scaled to 0..255 by mistake would exceed
  // 63.
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_LE(std::max({palette[i].red, palette[i].green, palette[i].blue}), 63) << "entry " << i;
  }
}

TEST(CharacterFont, EqualsTheReferenceFont) {
#ifdef TANGLEBURR_REFERENCE_FONT
  const std::uint8_t* reference = gfxPrimitivesFontdata;
  // The count is 256 glyphs of 8 bytes. Checking it first keeps the loop below from reading past
  // the end of the reference.
  ASSERT_EQ(sizeof gfxPrimitivesFontdata, 2048U);
  // A glyph's eight rows are stored together, so 'A' starts at byte 0x41 * 8 = 520. This check
  // does not depend on the reference font.
  const std::uint8_t letterA[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(services::characterFont[0x41 * 8 + i], letterA[i]) << "row " << i << " of 'A'";
  }
  for (std::size_t i = 0; i < 2048; ++i) {
    ASSERT_EQ(services::characterFont[i], reference[i]) << "glyph " << i / 8 << " row " << i % 8;
  }
#else
  // Where the CI variable is set, even to nothing, a missing reference font is a failure, so the
  // comparison cannot drop out unnoticed; elsewhere the test is only skipped.
  if (std::getenv("CI") != nullptr) {
    FAIL() << "no reference font: install libsdl2-gfx-dev (./dev.sh test does)";
  }
  GTEST_SKIP() << "no reference font: install libsdl2-gfx-dev and configure again";
#endif
}

// The tests here count on the state that the first mode switch leaves: one screen opened and text
// colour 15.
class DisplayTest : public ::testing::Test, protected ServicesFixture {
 protected:
  // Paints text row r in colour r, so that scrolling shows which row went where.
  void paintRows() {
    for (int row = 1; row <= 25; ++row) {
      for (int y = 8 * (row - 1); y < 8 * row; ++y) {
        for (int x = 0; x < 320; ++x) {
          setPixelAt(display, x, y, static_cast<std::uint8_t>(row));
        }
      }
    }
  }

  // The colour of text row `row` if every pixel of it has one colour.
  std::optional<int> rowColour(int row) const {
    // The corner pixel sets the colour that the rest must match. A row of mixed colours gives
    // nullopt, which equals no int, so it fails a comparison with any expected colour.
    const int colour = pixelAt(display, 0, 8 * (row - 1));
    for (int y = 8 * (row - 1); y < 8 * row; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (pixelAt(display, x, y) != colour) {
          return std::nullopt;
        }
      }
    }
    return colour;
  }
};

TEST_F(DisplayTest, SecondModeSwitchChangesNothing) {
  // Pixel, cursor and colour are all moved away from what a first switch would set, so a second
  // one that reset any of them would show.
  setPixelAt(display, 10, 10, 4);
  services::locateCursor(services, 7, 8);
  services::setTextColour(services, 5);

  services::setScreenMode(services, 13);

  EXPECT_EQ(pixelAt(display, 10, 10), 4);
  EXPECT_EQ(display.cursorRow, 7);
  EXPECT_EQ(display.cursorColumn, 8);
  EXPECT_EQ(display.textColour, 5);
  EXPECT_EQ(host.screensOpened, 1);
}

TEST_F(DisplayTest, PrintNumberCells) {
  struct Case {
    float value;
    const char* cells;
    bool lineEnd;
    int rowAfter, columnAfter;
  };
  // A number takes a blank on each side: " 12 " fills columns 22 to 25 and leaves the cursor in
  // column 26, or at the start of row 3 with a line end.
  const Case cases[] = {
      {0, " 0 ", true, 3, 1},   {0, " 0 ", false, 2, 25},   {7, " 7 ", true, 3, 1},
      {12, " 12 ", true, 3, 1}, {12, " 12 ", false, 2, 26}, {100, " 100 ", true, 3, 1},
  };
  for (const Case& c : cases) {
    display.screenPixels.fill(9);
    services::locateCursor(services, 2, 22);
    services::printNumber(services, c.value, c.lineEnd);
    EXPECT_TRUE(textShows(display, 2, 22, c.cells, 15)) << c.value;
    EXPECT_EQ(display.cursorRow, c.rowAfter) << c.value;
    EXPECT_EQ(display.cursorColumn, c.columnAfter) << c.value;
  }
}

TEST_F(DisplayTest, CharacterReplacesItsWholeCell) {
  display.screenPixels.fill(9);
  services::setTextColour(services, 5);
  services::locateCursor(services, 2, 22);
  // " 9 " puts its digit in column 23, where " 10 " then puts the 1. Any pixel of the 9 left over
  // would spoil the second text.
  services::printNumber(services, 9, true);
  services::locateCursor(services, 2, 22);
  services::printNumber(services, 10, true);
  EXPECT_TRUE(textShows(display, 2, 22, " 10 ", 5));
  EXPECT_EQ(pixelAt(display, 8 * 26, 8), 9) << "the cell after the text is untouched";
}

TEST_F(DisplayTest, TextThatDoesNotFitStartsOnTheNextRow) {
  struct Case {
    int row, column;
    std::string text;
    int firstRow, firstColumn;  // where the first character goes
    int rowAfter, columnAfter;
  };
  // Text fits when column + length - 1 is at most 40: six characters from column 35 end in 40, but
  // from 36 they would need 41, so all of them move to the next row. The 45 letters put 40 on row
  // 5 and 5 on row 6, leaving the cursor in column 6.
  const Case cases[] = {
      {5, 35, "ABCDEF", 5, 35, 5, 41},           // ends exactly in column 40
      {5, 36, "ABCDEF", 6, 1, 6, 7},             // one too long
      {5, 1, std::string(45, 'W'), 5, 1, 6, 6},  // from column 1: wraps, no line end
      {24, 36, "ABCDEF", 24, 1, 24, 7},          // the line end on row 24 scrolls
  };
  for (const Case& c : cases) {
    display.screenPixels.fill(0);
    services::locateCursor(services, c.row, c.column);
    services::printText(services, c.text, false);
    EXPECT_TRUE(cellShows(display, c.firstRow, c.firstColumn, c.text[0], 15))
        << c.text << " from (" << c.row << ", " << c.column << ")";
    EXPECT_EQ(display.cursorRow, c.rowAfter) << c.text;
    EXPECT_EQ(display.cursorColumn, c.columnAfter) << c.text;
  }
}

TEST_F(DisplayTest, CharacterAfterColumnFortyGoesToTheNextRow) {
  services::locateCursor(services, 5, 40);
  services::printText(services, "A", false);
  // Column 41 is a resting place after a character in column 40: the move to the next row waits
  // for the next character. locateCursor itself refuses 41.
  ASSERT_EQ(display.cursorColumn, 41);
  services::printText(services, "B", false);
  EXPECT_TRUE(cellShows(display, 5, 40, 'A', 15));
  EXPECT_TRUE(cellShows(display, 6, 1, 'B', 15));
  EXPECT_EQ(display.cursorRow, 6);
  EXPECT_EQ(display.cursorColumn, 2);
}

TEST_F(DisplayTest, LineEndMovesDownOrScrollsTheTextWindow) {
  struct Case {
    int row;
    bool scrolls;
  };
  // Only rows 1 to 24 scroll. Row 25 lies outside that window, yet a line end there still scrolls
  // it and puts the cursor on row 24.
  const Case cases[] = {{1, false}, {23, false}, {24, true}, {25, true}};
  for (const Case& c : cases) {
    paintRows();
    services::locateCursor(services, c.row, 17);
    // Empty text with a line end moves the cursor without drawing a character, so the painted rows
    // change only by scrolling.
    services::printText(services, "", true);
    EXPECT_EQ(display.cursorRow, c.row < 24 ? c.row + 1 : 24) << "from row " << c.row;
    EXPECT_EQ(display.cursorColumn, 1) << "from row " << c.row;
    for (int row = 1; row <= 25; ++row) {
      int expected = row;
      // After a scroll, row 1 shows colour 2 and row 23 shows colour 24, while row 24 is blank.
      // Row 25 takes neither branch and must keep colour 25.
      if (c.scrolls && row < 24) {
        expected = row + 1;
      } else if (c.scrolls && row == 24) {
        expected = 0;
      }
      EXPECT_EQ(rowColour(row), expected)
          << "text row " << row << " after a line end on row " << c.row;
    }
  }
}

TEST_F(DisplayTest, PlotPixelRoundsAndClips) {
  struct Case {
    float x, y;
    std::optional<std::array<int, 2>> pixel;  // none: nothing is drawn
  };
  // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0, which is still
  // on the screen, while 319.5 gives 320 and is clipped.
  const Case cases[] = {
      {0, 0, {{0, 0}}},           {319, 199, {{319, 199}}}, {320, 0, std::nullopt},
      {-1, 5, std::nullopt},      {5, 200, std::nullopt},   {5, -1, std::nullopt},
      {2.5F, 3.5F, {{2, 4}}},     {-0.5F, 0, {{0, 0}}},     {319.5F, 0, std::nullopt},
      {10.4F, 10.6F, {{10, 11}}},
  };
  for (const Case& c : cases) {
    display.screenPixels.fill(0);
    services::plotPixel(services, c.x, c.y, 0x1F3);  // only the low 8 bits count
    // Counting the changed pixels over the whole screen also catches one that was clipped wrongly
    // and landed elsewhere, such as x = 320 running on into the next line.
    int changed = 0;
    for (const std::uint8_t pixel : display.screenPixels) {
      changed += pixel != 0 ? 1 : 0;
    }
    EXPECT_EQ(changed, c.pixel ? 1 : 0) << "(" << c.x << ", " << c.y << ")";
    if (c.pixel) {
      EXPECT_EQ(pixelAt(display, (*c.pixel)[0], (*c.pixel)[1]), 0xF3)
          << "(" << c.x << ", " << c.y << ")";
    }
  }
}

TEST_F(DisplayTest, LinesIncludeBothEndsInEitherOrderAndAreClipped) {
  struct Case {
    int x1, y1, x2, y2;
    int fromX, fromY, toX, toY;  // the pixels set; fromX > toX when none
  };
  // Every line here is horizontal or vertical, so the pixels it sets form a rectangle. The ends 1,
  // 0, 0, 0 describe an empty one: no x is both at least 1 and at most 0.
  const Case cases[] = {
      {30, 30, 290, 30, 30, 30, 290, 30},     {290, 30, 290, 170, 290, 30, 290, 170},
      {-10, 5, 10, 5, 0, 5, 10, 5},           {310, 7, 330, 7, 310, 7, 319, 7},
      {5, 190, 5, 210, 5, 190, 5, 199},       {8, -20, 8, 3, 8, 0, 8, 3},
      {-10, -5, 10, -5, 1, 0, 0, 0},          {400, 10, 400, 20, 1, 0, 0, 0},
      {-30, 100, 400, 100, 0, 100, 319, 100},
  };
  for (const Case& c : cases) {
    // The expected pixels stay the same when the ends are swapped, so a loop that only counts
    // upwards would fail on the second pass.
    for (const bool swapped : {false, true}) {
      display.screenPixels.fill(0);
      if (swapped) {
        services::drawLine(services, c.x2, c.y2, c.x1, c.y1, 7, 0xFFFF);
      } else {
        services::drawLine(services, c.x1, c.y1, c.x2, c.y2, 7, 0xFFFF);
      }
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          const bool inLine = x >= c.fromX && x <= c.toX && y >= c.fromY && y <= c.toY;
          ASSERT_EQ(pixelAt(display, x, y), inLine ? 7 : 0)
              << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")"
              << (swapped ? " swapped" : "") << " at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST_F(DisplayTest, CursorAndColourOutsideTheirRangesFail) {
  struct Case {
    int row, column;
    bool accepted;
  };
  const Case cases[] = {{25, 1, true},  {1, 40, true}, {24, 40, true}, {0, 5, false},
                        {26, 5, false}, {5, 0, false}, {5, 41, false}};
  for (const Case& c : cases) {
    // A known position is set before each case, so that a refused call can be seen to have left
    // both row and column alone, even when only one of them was out of range.
    services::locateCursor(services, 3, 4);
    if (c.accepted) {
      services::locateCursor(services, c.row, c.column);
      EXPECT_EQ(display.cursorRow, c.row);
      EXPECT_EQ(display.cursorColumn, c.column);
    } else {
      EXPECT_THROW(services::locateCursor(services, c.row, c.column), IllegalFunctionCall)
          << "(" << c.row << ", " << c.column << ")";
      EXPECT_EQ(display.cursorRow, 3);
      EXPECT_EQ(display.cursorColumn, 4);
    }
  }

  services::setTextColour(services, 255);
  EXPECT_EQ(display.textColour, 255);
  // 255 is the highest colour accepted. Both refused calls must leave it in place, as the last
  // check shows.
  EXPECT_THROW(services::setTextColour(services, 256), IllegalFunctionCall);
  EXPECT_THROW(services::setTextColour(services, -1), IllegalFunctionCall);
  EXPECT_EQ(display.textColour, 255);
}

TEST_F(DisplayTest, ClearScreenBlanksAndHomesTheCursor) {
  services::setTextColour(services, 5);
  services::drawLine(services, 0, 199, 319, 199, 8, 0xFFFF);
  // Row 25 does not scroll with the other rows, so text is put there to show that clearing covers
  // the whole screen.
  services::locateCursor(services, 25, 1);
  services::printText(services, "ROW 25", false);
  services::plotPixel(services, 160, 100, 4);

  services::clearScreen(services);

  for (const std::uint8_t pixel : display.screenPixels) {
    ASSERT_EQ(pixel, 0);
  }
  EXPECT_EQ(display.cursorRow, 1);
  EXPECT_EQ(display.cursorColumn, 1);
  // Unlike the first mode switch, which sets colour 15, clearing keeps the text colour in use.
  EXPECT_EQ(display.textColour, 5);
  EXPECT_TRUE(isDefaultPalette(display.palette));
}

}  // namespace
}  // namespace tangleburr::coretest
