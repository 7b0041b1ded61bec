#include "picture/calm_picture.h"

#include <algorithm>
#include <bitset>

namespace tangleburr::hosts {

const std::uint8_t* CalmPicture::update(const std::uint8_t* screen, const services::Rgb6* palette) {
  if (!valid_) {
    std::copy(screen, screen + services::kScreenBytes, shown_.begin());
    valid_ = true;
    return shown_.data();
  }
  // Which colour indices show as black under this palette: the test is on the colour, not the
  // index, so that any index the palette makes black counts as unlit.
  std::bitset<256> black;
  for (std::size_t i = 0; i < 256; ++i) {
    black[i] = palette[i].red == 0 && palette[i].green == 0 && palette[i].blue == 0;
  }
  for (std::size_t p = 0; p < shown_.size(); ++p) {
    const std::uint8_t now = screen[p];
    if (black[now] || black[shown_[p]]) {
      shown_[p] = now;
    }
  }
  return shown_.data();
}

}  // namespace tangleburr::hosts
