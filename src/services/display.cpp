#include "services/display.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "services/services.h"

namespace tangleburr::services {
namespace {

constexpr int kCellSize = 8;

void requireGraphicsMode(const DisplayState& display, const char* operation) {
  if (display.screenMode != kGraphicsMode) {
    failWithoutGraphicsScreen(operation);
  }
}

void scrollTextWindow(DisplayState& display) {
  auto& pixels = display.screenPixels;
  const std::size_t rowBytes = static_cast<std::size_t>(kScreenWidth) * kCellSize;
  std::memmove(pixels.data(), pixels.data() + rowBytes, rowBytes * (kTextWindowRows - 1));
  std::memset(pixels.data() + rowBytes * (kTextWindowRows - 1), 0, rowBytes);
}

void newLine(DisplayState& display) {
  display.cursorColumn = 1;
  if (display.cursorRow == kTextRows) {
    display.cursorRow = kTextWindowRows;
    scrollTextWindow(display);
  } else if (display.cursorRow == kTextWindowRows) {
    scrollTextWindow(display);
  } else {
    ++display.cursorRow;
  }
}

// Each byte of the result is 0xFF where the glyph row has a set bit, the leftmost pixel first.
constexpr std::array<std::uint64_t, 256> makeGlyphRowMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    std::uint64_t mask = 0;
    for (int j = 0; j < 8; ++j) {
      if ((bits & (0x80 >> j)) != 0) {
        mask |= std::uint64_t{0xFF} << (8 * j);  // byte j lands at x + j (little endian)
      }
    }
    masks[static_cast<std::size_t>(bits)] = mask;
  }
  return masks;
}
constexpr auto kGlyphRowMasks = makeGlyphRowMasks();

void drawCharacter(DisplayState& display, std::uint8_t code) {
  const int left = kCellSize * (display.cursorColumn - 1);
  const int top = kCellSize * (display.cursorRow - 1);
  const std::uint64_t colourBytes =
      0x0101010101010101ULL * static_cast<std::uint8_t>(display.textColour);
  for (int i = 0; i < kCellSize; ++i) {
    const std::uint8_t bits =
        characterFont[static_cast<std::size_t>(code) * 8 + static_cast<std::size_t>(i)];
    std::uint64_t row = kGlyphRowMasks[bits] & colourBytes;
    if constexpr (std::endian::native != std::endian::little) {
      row = __builtin_bswap64(row);
    }
    std::memcpy(display.screenPixels.data() + (top + i) * kScreenWidth + left, &row, sizeof row);
  }
  ++display.cursorColumn;
}

void setPixel(DisplayState& display, int x, int y, int colour) {
  if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
    display.screenPixels[static_cast<std::size_t>(y * kScreenWidth + x)] =
        static_cast<std::uint8_t>(colour & 0xFF);
  }
}

}  // namespace

void failWithoutGraphicsScreen(const char* operation) {
  throw IllegalFunctionCall(std::string(operation) + " needs the 320x200 graphics screen");
}

void setScreenMode(Services& services, std::uint8_t mode) {
  DisplayState& display = services.display;
  if (mode != kGraphicsMode) {
    throw IllegalFunctionCall("screen mode " + std::to_string(mode) + " is not offered");
  }
  if (display.screenMode == kGraphicsMode) {
    return;
  }
  services.host.openScreen(ScreenView{display.screenPixels.data(), display.palette.data()});
  display.screenMode = kGraphicsMode;
  display.textColour = 15;
  display.screenPixels.fill(0);
  display.cursorRow = 1;
  display.cursorColumn = 1;
  display.palette = defaultPalette;
}

void setTextColour(Services& services, int colour) {
  if (colour < 0 || colour > 255) {
    throw IllegalFunctionCall("text colour " + std::to_string(colour) + " is outside 0 to 255");
  }
  services.display.textColour = colour;
}

void locateCursor(Services& services, int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) {
    throw IllegalFunctionCall("text cell (" + std::to_string(row) + ", " + std::to_string(column) +
                              ") is outside the 25x40 grid");
  }
  services.display.cursorRow = row;
  services.display.cursorColumn = column;
}

void printText(Services& services, std::string_view text, bool lineEnd) {
  DisplayState& display = services.display;
  const bool drawing = display.screenMode == kGraphicsMode;
  const auto columnsLeft = static_cast<std::size_t>(kTextColumns - display.cursorColumn + 1);
  if (text.size() > columnsLeft && display.cursorColumn != 1) {
    newLine(display);
  }
  for (const char character : text) {
    if (display.cursorColumn == kTextColumns + 1) {
      newLine(display);
    }
    if (drawing) {
      drawCharacter(display, static_cast<std::uint8_t>(character));
    } else {
      ++display.cursorColumn;  // no graphics screen to draw into
    }
  }
  if (lineEnd) {
    newLine(display);
  }
}

std::string formatNumber(float value) {
  const double number = value;
  char digits[64];
  if (number >= 0 && number < 1e7 && number == std::floor(number)) {
    // The common case, a score: digits of the whole number, as "%.0f" writes them.
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long>(number)).ptr;
    std::string text(1, ' ');
    text.append(digits, end);
    return text;
  }
  if (number == std::floor(number) && std::fabs(number) < 1e7) {
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(number));
  } else {
    std::snprintf(digits, sizeof digits, "%.7G", std::fabs(number));
  }
  std::string text(1, std::signbit(number) && number != 0 ? '-' : ' ');
  text += digits;
  return text;
}

void printNumber(Services& services, float value, bool lineEnd) {
  printText(services, formatNumber(value) + " ", lineEnd);
}

void drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
              std::uint16_t lineStyle) {
  DisplayState& display = services.display;
  requireGraphicsMode(display, "drawLine");
  const auto value = static_cast<std::uint8_t>(colour & 0xFF);
  if (lineStyle == 0xFFFF && (y1 == y2 || x1 == x2)) {
    if (y1 == y2) {
      const int from = std::max(std::min(x1, x2), 0);
      const int to = std::min(std::max(x1, x2), kScreenWidth - 1);
      if (y1 >= 0 && y1 < kScreenHeight && from <= to) {
        std::memset(display.screenPixels.data() + y1 * kScreenWidth + from, value,
                    static_cast<std::size_t>(to - from + 1));
      }
    } else {
      const int from = std::max(std::min(y1, y2), 0);
      const int to = std::min(std::max(y1, y2), kScreenHeight - 1);
      if (x1 >= 0 && x1 < kScreenWidth) {
        for (int y = from; y <= to; ++y) {
          display.screenPixels[static_cast<std::size_t>(y * kScreenWidth + x1)] = value;
        }
      }
    }
    return;
  }
  // Any other line: Bresenham from the first end point, the style's bits taken from the most
  // significant one on, one per pixel; pixels off the screen are skipped.
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int stepX = x1 < x2 ? 1 : -1;
  const int stepY = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1;
  int y = y1;
  std::uint16_t pattern = lineStyle;
  for (;;) {
    if ((pattern & 0x8000) != 0) {
      setPixel(display, x, y, colour);
    }
    pattern = static_cast<std::uint16_t>((pattern << 1) | (pattern >> 15));
    if (x == x2 && y == y2) {
      break;
    }
    const int doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      x += stepX;
    }
    if (doubled <= dx) {
      error += dx;
      y += stepY;
    }
  }
}

void clearScreen(Services& services) {
  DisplayState& display = services.display;
  display.screenPixels.fill(0);
  display.cursorRow = 1;
  display.cursorColumn = 1;
}

}  // namespace tangleburr::services
