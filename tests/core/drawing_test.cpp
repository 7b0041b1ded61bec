// What the game draws: sprites, the frame, the score line and the border.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using game::GameState;

// The two pictures, one digit per pixel, row 0 on top.
const char* const kFoodRows[10] = {
    "0000222000", "0444644440", "4444444444", "4444444444", "4444444444",
    "4444444444", "4444444444", "4444444444", "4444444444", "0444004440",
};
const char* const kObstacleRows[10] = {
    "0666666660", "6666666666", "6666666666", "6666666666", "6666666666",
    "6666666666", "6666666666", "6666666666", "6666666666", "0666666660",
};

// The sprites are loaded once per test, when the fixture is built. The frame test calls resetGame
// afterwards and still expects the food's pixels, so the pictures must survive a reset.
class DrawingTest : public ::testing::Test, protected ServicesFixture {
 protected:
  DrawingTest() { game::loadSprites(state); }

  void fillScreen(std::uint8_t colour) { display.screenPixels.fill(colour); }

  GameState state;
};

TEST_F(DrawingTest, SpritesAreDrawnOpaqueExactlyInTheirSquare) {
  struct Case {
    const char* name;
    const game::Sprite GameState::*sprite;  // nullptr: the erase
    const char* const* rows;
  };
  // An erase has to write colour 0 over the whole square, so its expected picture is ten rows of
  // zeros.
  const char* const blank[10] = {"0000000000", "0000000000", "0000000000", "0000000000",
                                 "0000000000", "0000000000", "0000000000", "0000000000",
                                 "0000000000", "0000000000"};
  const Case cases[] = {
      {"food", &GameState::foodSprite, kFoodRows},
      {"obstacle", &GameState::obstacleSprite, kObstacleRows},
      {"erase", nullptr, blank},
  };
  const int left = 100;
  const int top = 60;
  for (const Case& c : cases) {
    // Colour 9 occurs in none of the pictures, so a pixel the drawing left alone can't pass for a
    // drawn one. Refilling for each case also removes the previous picture.
    fillScreen(9);
    if (c.sprite != nullptr) {
      game::drawSprite(services, state.*c.sprite, left, top);
    } else {
      game::eraseSpriteArea(services, left, top);
    }
    // The scan goes one pixel beyond the square on each side, x 99 to 110 and y 59 to 70, so a
    // sprite drawn too wide or one pixel off is caught as well.
    for (int y = top - 1; y <= top + 10; ++y) {
      for (int x = left - 1; x <= left + 10; ++x) {
        const bool inside = x >= left && x < left + 10 && y >= top && y < top + 10;
        // The picture is indexed only when the pixel is inside; in the margin the index would be
        // -1 or 10.
        const int expected = inside ? c.rows[y - top][x - left] - '0' : 9;
        ASSERT_EQ(pixelAt(display, x, y), expected) << c.name << " at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(DrawingTest, FrameDrawsFoodOverSnakeAndSnakeOverBorder) {
  game::resetGame(state);
  state.foodX = 100;
  state.foodY = 50;
  // The tail index is inclusive: 2 means the three points 0 to 2.
  state.tailIndex = 2;
  state.bodyX[0] = 290;  // the head on the right border line
  state.bodyY[0] = 100;
  state.bodyX[1] = 105;  // under a red pixel of the food
  state.bodyY[1] = 55;
  state.bodyX[2] = 100;  // under the food's black corner
  state.bodyY[2] = 50;

  game::drawFrame(state, services);

  const int head = pixelAt(display, 290, 100);
  // The border is colour 7 and the snake takes a random colour from 1 to 5, so this range shows
  // the snake on top without fixing the draw.
  EXPECT_GE(head, 1);
  EXPECT_LE(head, 5);
  EXPECT_EQ(pixelAt(display, 105, 55), 4);
  // Snake colours start at 1, so 0 here means that the food's black corner covered the body point:
  // black pixels are drawn, not skipped.
  EXPECT_EQ(pixelAt(display, 100, 50), 0);
  EXPECT_TRUE(textShows(display, 2, 15, "SCORE:  0 ", 15));
}

TEST_F(DrawingTest, SnakeSkipsPointsOnTheEdgeAndTakesOneDrawPerPixel) {
  struct Point {
    float x, y;
    bool drawn;
  };
  const Point points[] = {
      {50, 50, true}, {1, 50, false}, {50, 1, false}, {2, 2, true},
      {0, 0, false},  {1, 1, false},  {60, 40, true}, {0, 0, false},
  };
  fillScreen(9);
  for (std::size_t i = 0; i < std::size(points); ++i) {
    state.bodyX[i] = points[i].x;
    state.bodyY[i] = points[i].y;
  }
  state.tailIndex = static_cast<float>(std::size(points) - 1);
  // Taken before the drawing, so that the loop below can replay the same draws in body order, head
  // first.
  std::uint32_t random = services.randomState;

  game::drawSnake(state, services);

  for (const Point& p : points) {
    const int x = static_cast<int>(p.x);
    const int y = static_cast<int>(p.y);
    if (p.drawn) {
      random = nextRandomState(random);
      // The state counts as a fraction of 2^24. For 8388608, half of that, times 5 and shifted
      // right by 24 gives 2, so the colour is 3.
      EXPECT_EQ(pixelAt(display, x, y), ((std::uint64_t{random} * 5) >> 24) + 1)
          << "(" << x << ", " << y << ") gets floor(r * 5) + 1 of its own draw";
    } else if (x != 0 || y != 0) {
      EXPECT_EQ(pixelAt(display, x, y), 9) << "(" << x << ", " << y << ") skipped";
    }
  }
  EXPECT_EQ(services.randomState, random) << "one draw per drawn pixel, none for skipped ones";
  EXPECT_EQ(pixelAt(display, 0, 0), 9);
}

TEST_F(DrawingTest, ScoreLineCells) {
  struct Case {
    float score;
    const char* text;
  };
  const Case cases[] = {
      {0, "SCORE:  0 "}, {7, "SCORE:  7 "}, {12, "SCORE:  12 "}, {100, "SCORE:  100 "}};
  services::setTextColour(services, 5);
  for (const Case& c : cases) {
    fillScreen(9);
    state.score = c.score;
    game::drawScoreLine(state, services);
    EXPECT_TRUE(textShows(display, 2, 15, c.text, 5)) << c.text;
    // The text starts in column 15, at x = 112. "SCORE:  7 " has 10 characters, so the next cell
    // begins at x = 192; y = 8 is the top of text row 2.
    EXPECT_EQ(pixelAt(display, 8 * (14 + static_cast<int>(std::string(c.text).size())), 8), 9)
        << "nothing drawn after " << c.text;
    EXPECT_EQ(display.cursorRow, 3);
    EXPECT_EQ(display.cursorColumn, 1);
  }
}

TEST_F(DrawingTest, BorderAndShadow) {
  game::drawBorder(services);

  int light = 0;
  int dark = 0;
  for (const std::uint8_t pixel : display.screenPixels) {
    light += pixel == 7 ? 1 : 0;
    dark += pixel == 8 ? 1 : 0;
  }
  // The lines span x 30 to 290 (261 pixels) and y 30 to 170 (141). Each corner lies on two lines,
  // hence 522 + 282 - 4 = 800.
  EXPECT_EQ(light, 2 * 261 + 2 * 141 - 4) << "four lines sharing four corners";
  // The left shadow column includes (29, 171), so the bottom row starts at x = 30 and no pixel is
  // counted twice.
  EXPECT_EQ(dark, 141 + 260);

  for (int x = 30; x <= 290; ++x) {
    EXPECT_EQ(pixelAt(display, x, 30), 7) << x;
    EXPECT_EQ(pixelAt(display, x, 170), 7) << x;
  }
  for (int y = 30; y <= 170; ++y) {
    EXPECT_EQ(pixelAt(display, 30, y), 7) << y;
    EXPECT_EQ(pixelAt(display, 290, y), 7) << y;
  }
  for (int y = 31; y <= 171; ++y) {
    EXPECT_EQ(pixelAt(display, 29, y), 8) << y;
  }
  for (int x = 30; x <= 289; ++x) {
    EXPECT_EQ(pixelAt(display, x, 171), 8) << x;
  }
  // The shadow is shifted one pixel left and one down, which leaves these two end points black.
  EXPECT_EQ(pixelAt(display, 29, 30), 0);
  EXPECT_EQ(pixelAt(display, 290, 171), 0);
}

TEST_F(DrawingTest, TitleAndGameOverLines) {
  game::showTitleScreen(services);
  EXPECT_TRUE(textShows(display, 10, 15, "TANGLEBURR", 5));
  EXPECT_TRUE(textShows(display, 12, 10, "HOLLYFERNDALETRONICS", 5));
  EXPECT_EQ(display.textColour, 5);

  // Set after the title screen and away from text row 23, so the mark is lost only if showing the
  // game over line clears or overwrites the playfield.
  setPixelAt(display, 100, 100, 3);
  game::showGameOver(services);
  EXPECT_TRUE(textShows(display, 23, 10, "GAME OVER! PRESS ESCAPE", 5));
  EXPECT_EQ(pixelAt(display, 100, 100), 3) << "the playfield stays";
}

}  // namespace
}  // namespace tangleburr::coretest
