/*
 * Enlarges the 10x10 food picture into a square icon. The block size and margin are worked out
 * first, then each output pixel is divided back to the picture cell it falls in. Pixels passed
 * over keep the zero the vector starts with, which is transparent.
 */
#include "picture/window_icon.h"

#include <algorithm>
#include <array>

#include "game/drawing.h"
#include "services/display.h"

namespace tangleburr::hosts {
namespace {

constexpr int kPictureSize = 10;

}  // namespace

std::vector<std::uint32_t> windowIconPixels(int size) {
  size = std::max(size, kPictureSize);
  // A margin of at least a sixteenth of the icon on every side, as tools/make_icons.py leaves.
  const int leastMargin = std::max(1, size / 16);
  // At size 64 the least margin is 4, so 56 / 10 gives blocks of 5 and a final margin of 7.
  const int factor = std::max(1, (size - 2 * leastMargin) / kPictureSize);
  const int margin = (size - factor * kPictureSize) / 2;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) *
                                    static_cast<std::size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int row = (y - margin) / factor;
      const int column = (x - margin) / factor;
      // Division truncates toward zero, so just before the margin row or column is still 0; hence
      // the coordinates are compared too.
      if (y < margin || x < margin || row >= kPictureSize || column >= kPictureSize) {
        continue;  // transparent
      }
      const auto index = static_cast<std::uint8_t>(
          game::kFoodPicture[static_cast<std::size_t>(row * kPictureSize + column)]);
      if (index == 0) {
        continue;
      }
      const services::Rgb6 colour = services::defaultPalette[index];
      pixels[static_cast<std::size_t>(y * size + x)] =
          0xFF000000U | (std::uint32_t{services::eightBitComponent(colour.red)} << 16) |
          (std::uint32_t{services::eightBitComponent(colour.green)} << 8) |
          services::eightBitComponent(colour.blue);
    }
  }
  return pixels;
}

}  // namespace tangleburr::hosts
