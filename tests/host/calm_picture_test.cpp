// The calm picture: lit pixels keep their first colour until they go black.

#include "picture/calm_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tangleburr::hosts {
namespace {

constexpr services::Rgb6 kBlack{0, 0, 0};

struct Screen {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(services::kScreenBytes, 0);
  std::array<services::Rgb6, 256> palette{};
  Screen() {
    for (std::size_t i = 1; i < palette.size(); ++i) {
      palette[i] = {static_cast<std::uint8_t>(i % 64), 1, 2};
    }
  }
};

TEST(CalmPicture, LitPixelsKeepTheirColourUntilTheyGoBlack) {
  Screen screen;
  CalmPicture calm;
  screen.pixels[10] = 40;
  screen.pixels[11] = 0;
  EXPECT_EQ(calm.update(screen.pixels.data(), screen.palette.data())[10], 40);
  // Lit to lit: held. Black to lit: taken.
  screen.pixels[10] = 41;
  screen.pixels[11] = 42;
  const std::uint8_t* shown = calm.update(screen.pixels.data(), screen.palette.data());
  EXPECT_EQ(shown[10], 40);
  EXPECT_EQ(shown[11], 42);
  // Lit to black: black, and the next colour is taken.
  screen.pixels[10] = 0;
  EXPECT_EQ(calm.update(screen.pixels.data(), screen.palette.data())[10], 0);
  screen.pixels[10] = 43;
  EXPECT_EQ(calm.update(screen.pixels.data(), screen.palette.data())[10], 43);
  // The screen itself is never written.
  EXPECT_EQ(screen.pixels[10], 43);
  EXPECT_EQ(screen.pixels[11], 42);
}

// Black is the colour, not index 0: an index the palette makes black is unlit too. A reset
// takes the screen as it stands.
TEST(CalmPicture, BlackIsByColourAndResetStartsAgain) {
  Screen screen;
  screen.palette[7] = kBlack;
  CalmPicture calm;
  screen.pixels[5] = 7;
  calm.update(screen.pixels.data(), screen.palette.data());
  screen.pixels[5] = 9;
  EXPECT_EQ(calm.update(screen.pixels.data(), screen.palette.data())[5], 9);
  screen.pixels[5] = 10;
  EXPECT_EQ(calm.update(screen.pixels.data(), screen.palette.data())[5], 9);
  calm.reset();
  EXPECT_EQ(calm.update(screen.pixels.data(), screen.palette.data())[5], 10);
}

}  // namespace
}  // namespace tangleburr::hosts
