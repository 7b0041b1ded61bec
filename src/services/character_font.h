#pragma once
// The 8x8 character font that text is drawn with: code page 437, 256 glyphs of 8 rows, one byte
// per row from the top, the most significant bit leftmost.

#include <array>
#include <cstdint>

namespace tangleburr::services {

extern const std::array<std::uint8_t, 2048> characterFont;

}  // namespace tangleburr::services
