#pragma once
// The window's icon: the game's food picture, as the installed icons show it (made by
// tools/make_icons.py): black is transparent, the other colours those of the default palette,
// each picture pixel a square block of whole pixels, centred with a margin of at least a
// sixteenth of the icon.

#include <cstdint>
#include <vector>

namespace tangleburr::hosts {

// size x size pixels, row by row, each 0xAARRGGBB (alpha 0 or 255). `size` at least 10.
std::vector<std::uint32_t> windowIconPixels(int size);

// The icon's size for the window: the installed 64x64 one.
inline constexpr int kWindowIconSize = 64;

}  // namespace tangleburr::hosts
