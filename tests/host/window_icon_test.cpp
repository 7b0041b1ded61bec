#include "picture/window_icon.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "services/display.h"

namespace tangleburr::hosts {
namespace {

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// An 8-bit RGBA PNG without filters, as tools/make_icons.py writes them, as 0xAARRGGBB pixels;
// a transparent pixel as 0.
std::vector<std::uint32_t> readIcon(const std::string& path, int size) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_GT(bytes.size(), 8U) << path;
  std::string compressed;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = bigEndian(bytes, at);
    const std::string kind = bytes.substr(at + 4, 4);
    if (kind == "IHDR") {
      EXPECT_EQ(bigEndian(bytes, at + 8), static_cast<std::uint32_t>(size));
      EXPECT_EQ(bytes.substr(at + 16, 2), std::string("\x08\x06", 2));  // 8-bit RGBA
    } else if (kind == "IDAT") {
      compressed += bytes.substr(at + 8, length);
    }
    at += 12 + length;
  }
  const std::size_t stride = 1 + 4 * static_cast<std::size_t>(size);
  std::vector<unsigned char> raw(stride * static_cast<std::size_t>(size));
  uLongf rawSize = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(compressed.data()),
                       static_cast<uLong>(compressed.size())),
            Z_OK);
  std::vector<std::uint32_t> pixels;
  for (std::size_t y = 0; y < static_cast<std::size_t>(size); ++y) {
    EXPECT_EQ(raw[y * stride], 0) << "row " << y << " is filtered";
    for (std::size_t x = 0; x < static_cast<std::size_t>(size); ++x) {
      const unsigned char* p = &raw[y * stride + 1 + 4 * x];
      pixels.push_back(p[3] == 0 ? 0U
                                 : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                       (std::uint32_t{p[1]} << 8) | p[2]);
    }
  }
  return pixels;
}

// The window's icon is the installed one, pixel for pixel.
TEST(WindowIcon, IsTheInstalledIcon) {
  for (const int size : {16, 32, 48, 64, 128}) {
    SCOPED_TRACE(size);
    const std::string path = std::string(TANGLEBURR_SOURCE_DIR) + "/packaging/icons/" +
                             std::to_string(size) + "x" + std::to_string(size) +
                             "/io.github.tangleburr.Tangleburr.png";
    EXPECT_EQ(windowIconPixels(size), readIcon(path, size));
  }
}

// And both show the food the game draws, in the colours the screen shows it in.
TEST(WindowIcon, ShowsTheGamesFoodPicture) {
  auto state = std::make_unique<game::GameState>();
  game::loadSprites(*state);
  const auto icon = windowIconPixels(10);
  for (std::size_t row = 0; row < 10; ++row) {
    for (std::size_t column = 0; column < 10; ++column) {
      const auto index = static_cast<std::size_t>(state->foodSprite[row][column]);
      const services::Rgb6 colour = services::defaultPalette[index];
      const std::uint32_t expected =
          index == 0
              ? 0U
              : 0xFF000000U | (std::uint32_t{services::eightBitComponent(colour.red)} << 16) |
                    (std::uint32_t{services::eightBitComponent(colour.green)} << 8) |
                    services::eightBitComponent(colour.blue);
      EXPECT_EQ(icon[row * 10 + column], expected) << row << ", " << column;
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
