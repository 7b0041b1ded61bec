#pragma once
// The functions the kernel tables (kernels.h) are made of, by table. Nothing calls them by name
// but the tables and the forms themselves: a fast form calls its own table's others, and hands
// the cases it does not take (no graphics screen, text that does not fit) to the portable one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/kernels.h"

namespace tangleburr::services {

namespace portable {
void plotInRandomColours(Services& services, const float* xs, const float* ys, std::size_t count,
                         float leftOut, int shades, int firstColour);
bool anyPointAt(const float* xs, const float* ys, std::size_t last, float x, float y);
void drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
              std::uint16_t lineStyle);
void drawLines(Services& services, const LinePlan& plan);
void printText(Services& services, std::string_view text, bool lineEnd);
void printNumber(Services& services, float value, bool lineEnd);
void plotPixelBlock(Services& services, float left, float top, const std::uint8_t* colours,
                    std::size_t width, std::size_t height);
void plotColourBlock(Services& services, float left, float top, const float* colours,
                     std::size_t width, std::size_t height, std::size_t stride);
}  // namespace portable

namespace baseline {
void plotInRandomColours(Services& services, const float* xs, const float* ys, std::size_t count,
                         float leftOut, int shades, int firstColour);
void drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
              std::uint16_t lineStyle);
void drawLines(Services& services, const LinePlan& plan);
void printText(Services& services, std::string_view text, bool lineEnd);
void printNumber(Services& services, float value, bool lineEnd);
void plotPixelBlock(Services& services, float left, float top, const std::uint8_t* colours,
                    std::size_t width, std::size_t height);
void plotColourBlock(Services& services, float left, float top, const float* colours,
                     std::size_t width, std::size_t height, std::size_t stride);
}  // namespace baseline

#if TANGLEBURR_X86_KERNELS
namespace avx2 {
void plotInRandomColours(Services& services, const float* xs, const float* ys, std::size_t count,
                         float leftOut, int shades, int firstColour);
bool anyPointAt(const float* xs, const float* ys, std::size_t last, float x, float y);
}  // namespace avx2
#endif

}  // namespace tangleburr::services
