#include "services/display.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "services/kernel_forms.h"
#include "services/services.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Every glyph's eight rows as masks, looked up once: 16 KB, of which a line of text touches only
// its own glyphs' 64 bytes each.
const std::array<std::uint64_t, 2048>& glyphRows() {
  static const auto rows = [] {
    std::array<std::uint64_t, 2048> masks{};
    for (std::size_t k = 0; k < masks.size(); ++k) {
      masks[k] = kGlyphRowMasks[characterFont[k]];
    }
    return masks;
  }();
  return rows;
}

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

inline void storeInRow(std::uint8_t* row, const LinePlan::Store& store) {
  if (store.kind == LinePlan::Store::Kind::two) {
    const std::uint8_t both[2] = {static_cast<std::uint8_t>(store.bytes & 0xFF),
                                  static_cast<std::uint8_t>(store.bytes >> 8)};
    std::memcpy(row + store.left, both, sizeof both);
  } else if (store.kind == LinePlan::Store::Kind::one) {
    row[store.left] = static_cast<std::uint8_t>(store.bytes);
  } else {
    std::memset(row + store.left, store.bytes & 0xFF,
                static_cast<std::size_t>(store.right - store.left + 1));
  }
}

// Rows from offset `first` to `end`, each with the stores made in order; up to three stores are
// held in registers.
void fillRows(std::uint8_t* pixels, std::size_t first, std::size_t end,
              const LinePlan::Store* stores, std::size_t count) {
  switch (count) {
    case 1: {
      const LinePlan::Store a = stores[0];
      for (std::size_t row = first; row < end; row += kScreenWidth) {
        storeInRow(pixels + row, a);
      }
      return;
    }
    case 2: {
      const LinePlan::Store a = stores[0];
      const LinePlan::Store b = stores[1];
      for (std::size_t row = first; row < end; row += kScreenWidth) {
        storeInRow(pixels + row, a);
        storeInRow(pixels + row, b);
      }
      return;
    }
    case 3: {
      const LinePlan::Store a = stores[0];
      const LinePlan::Store b = stores[1];
      const LinePlan::Store c = stores[2];
      for (std::size_t row = first; row < end; row += kScreenWidth) {
        storeInRow(pixels + row, a);
        storeInRow(pixels + row, b);
        storeInRow(pixels + row, c);
      }
      return;
    }
    default:
      for (std::size_t row = first; row < end; row += kScreenWidth) {
        for (std::size_t k = 0; k < count; ++k) {
          storeInRow(pixels + row, stores[k]);
        }
      }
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

void baseline::printText(Services& services, std::string_view text, bool lineEnd) {
  DisplayState& display = services.display;
  const auto columnsLeft = static_cast<std::size_t>(kTextColumns - display.cursorColumn + 1);
  if (display.screenMode != kGraphicsMode || text.empty() || text.size() > columnsLeft) {
    portable::printText(services, text, lineEnd);
    return;
  }
  // Text that fits on the cursor's row, as portable::printText draws it character by character, but
  // a pixel row at a time across all the characters: stores that follow each other along a row.
  const int left = kCellSize * (display.cursorColumn - 1);
  const int top = kCellSize * (display.cursorRow - 1);
  const std::uint64_t colourBytes =
      0x0101010101010101ULL * static_cast<std::uint8_t>(display.textColour);
  const std::array<std::uint64_t, 2048>& glyphs = glyphRows();
  const std::uint64_t* glyph[kTextColumns];
  for (std::size_t k = 0; k < text.size(); ++k) {
    glyph[k] = glyphs.data() + static_cast<std::size_t>(static_cast<std::uint8_t>(text[k])) * 8;
  }
  using TwoRows = std::uint64_t __attribute__((vector_size(16)));
  for (std::size_t i = 0; i < kCellSize; ++i) {
    std::uint8_t* pixels =
        display.screenPixels.data() + (top + static_cast<int>(i)) * kScreenWidth + left;
    // Two characters' rows to a store.
    std::size_t k = 0;
    for (; k + 2 <= text.size(); k += 2, pixels += 2 * kCellSize) {
      TwoRows rows = {glyph[k][i] & colourBytes, glyph[k + 1][i] & colourBytes};
      if constexpr (std::endian::native != std::endian::little) {
        rows = TwoRows{__builtin_bswap64(rows[0]), __builtin_bswap64(rows[1])};
      }
      std::memcpy(pixels, &rows, sizeof rows);
    }
    if (k < text.size()) {
      std::uint64_t row = glyph[k][i] & colourBytes;
      if constexpr (std::endian::native != std::endian::little) {
        row = __builtin_bswap64(row);
      }
      std::memcpy(pixels, &row, sizeof row);
    }
  }
  display.cursorColumn += static_cast<int>(text.size());
  if (lineEnd) {
    newLine(display);
  }
}

void portable::printText(Services& services, std::string_view text, bool lineEnd) {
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

void baseline::printNumber(Services& services, float value, bool lineEnd) {
  const double number = value;
  if (number >= 0 && number < 1e7 && number == std::floor(number)) {
    // A score: portable::printNumber's text, " digits ", without building strings.
    char text[16];
    text[0] = ' ';
    char* end = std::to_chars(text + 1, text + sizeof text - 1, static_cast<long>(number)).ptr;
    *end++ = ' ';
    baseline::printText(services, std::string_view(text, static_cast<std::size_t>(end - text)),
                        lineEnd);
    return;
  }
  baseline::printText(services, formatNumber(value) + " ", lineEnd);
}

void portable::printNumber(Services& services, float value, bool lineEnd) {
  portable::printText(services, formatNumber(value) + " ", lineEnd);
}

void baseline::plotPixelBlock(Services& services, float left, float top,
                              const std::uint8_t* colours, std::size_t width, std::size_t height) {
  DisplayState& display = services.display;
  const auto column = static_cast<int>(left);
  const auto row = static_cast<int>(top);
  // Whole numbers with the whole block on the screen: each row is the bytes from its first pixel
  // on, copied; anything else goes pixel by pixel.
  const bool whole = left >= 0 && left <= 319 && top >= 0 && top <= 199 &&
                     static_cast<float>(column) == left && static_cast<float>(row) == top &&
                     static_cast<std::size_t>(column) + width <= kScreenWidth &&
                     static_cast<std::size_t>(row) + height <= kScreenHeight;
  if (!whole || display.screenMode != kGraphicsMode || width == 0 || height == 0) {
    portable::plotPixelBlock(services, left, top, colours, width, height);
    return;
  }
  std::uint8_t* pixels = display.screenPixels.data() +
                         static_cast<std::size_t>(row) * kScreenWidth +
                         static_cast<std::size_t>(column);
  for (std::size_t r = 0; r < height; ++r, pixels += kScreenWidth, colours += width) {
    if (width >= 8 && width <= 16) {
      // Two stores of eight, the second ending the row (and maybe again over the first's).
      std::memcpy(pixels, colours, 8);
      std::memcpy(pixels + width - 8, colours + width - 8, 8);
    } else {
      std::memcpy(pixels, colours, width);
    }
  }
}

void portable::plotPixelBlock(Services& services, float left, float top,
                              const std::uint8_t* colours, std::size_t width, std::size_t height) {
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      plotPixel(services, left + static_cast<float>(c), top + static_cast<float>(r),
                colours[r * width + c]);
    }
  }
}

void baseline::plotColourBlock(Services& services, float left, float top, const float* colours,
                               std::size_t width, std::size_t height, std::size_t stride) {
  // The colours' low 8 bits, as plotPixel takes them, converted four at a time where the
  // processor has SSE2 (whose conversion truncates as static_cast<int> does, and gives the same
  // for values out of range as the scalar one), then the byte block.
  constexpr std::size_t kLargest = 16 * 16;
  if (width * height > kLargest || width > 16) {
    portable::plotColourBlock(services, left, top, colours, width, height, stride);
    return;
  }
  std::uint8_t bytes[kLargest];
  for (std::size_t r = 0; r < height; ++r) {
    const float* const row = colours + r * stride;
    std::uint8_t* const out = bytes + r * width;
    std::size_t c = 0;
#if defined(__SSE2__)
    for (; c + 4 <= width; c += 4) {
      const __m128i whole =
          _mm_and_si128(_mm_cvttps_epi32(_mm_loadu_ps(row + c)), _mm_set1_epi32(0xFF));
      const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
      const int four = _mm_cvtsi128_si32(packed);
      std::memcpy(out + c, &four, sizeof four);
    }
#endif
    for (; c < width; ++c) {
      out[c] = static_cast<std::uint8_t>(static_cast<int>(row[c]));
    }
  }
  baseline::plotPixelBlock(services, left, top, bytes, width, height);
}

void portable::plotColourBlock(Services& services, float left, float top, const float* colours,
                               std::size_t width, std::size_t height, std::size_t stride) {
  for (std::size_t r = 0; r < height; ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      plotPixel(services, left + static_cast<float>(c), top + static_cast<float>(r),
                static_cast<int>(colours[r * stride + c]));
    }
  }
}

void baseline::drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
                        std::uint16_t lineStyle) {
  DisplayState& display = services.display;
  requireGraphicsMode(display, "drawLine");
  const auto value = static_cast<std::uint8_t>(colour & 0xFF);
  // A solid line across or down, as portable::drawLine draws it: the pixels between the ends that
  // lie on the screen, set in one go.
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
      if (x1 >= 0 && x1 < kScreenWidth && from <= to) {
        // One pixel in each row.
        std::uint8_t* const pixels = display.screenPixels.data();
        const auto end = static_cast<std::size_t>(to * kScreenWidth + x1) + 1;
        for (auto at = static_cast<std::size_t>(from * kScreenWidth + x1); at < end;
             at += kScreenWidth) {
          pixels[at] = value;
        }
      }
    }
    return;
  }
  portable::drawLine(services, x1, y1, x2, y2, colour, lineStyle);
}

void portable::drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
                        std::uint16_t lineStyle) {
  DisplayState& display = services.display;
  requireGraphicsMode(display, "drawLine");
  // Bresenham from the first end point, the style's bits taken from the most significant one on,
  // one per pixel; pixels off the screen are skipped.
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

void drawLines(Services& services, const Line* lines, std::size_t count) {
  if (count > LinePlan::kMostLines) {
    for (std::size_t k = 0; k < count; ++k) {
      drawLine(services, lines[k].x1, lines[k].y1, lines[k].x2, lines[k].y2, lines[k].colour,
               lines[k].lineStyle);
    }
    return;
  }
  drawLines(services, planLines(lines, count));
}

void portable::drawLines(Services& services, const LinePlan& plan) {
  requireGraphicsMode(services.display, "drawLine");  // even for no lines, as by rows
  for (std::size_t k = 0; k < plan.lineCount; ++k) {
    const Line& line = plan.lines[k];
    portable::drawLine(services, line.x1, line.y1, line.x2, line.y2, line.colour, line.lineStyle);
  }
}

void baseline::drawLines(Services& services, const LinePlan& plan) {
  requireGraphicsMode(services.display, "drawLine");
  if (!plan.byRows) {
    for (std::size_t k = 0; k < plan.lineCount; ++k) {
      const Line& line = plan.lines[k];
      baseline::drawLine(services, line.x1, line.y1, line.x2, line.y2, line.colour, line.lineStyle);
    }
    return;
  }
  std::uint8_t* const pixels = services.display.screenPixels.data();
  for (std::size_t b = 0; b < plan.bandCount; ++b) {
    const LinePlan::Band& band = plan.bands[b];
    fillRows(pixels, static_cast<std::size_t>(band.top * kScreenWidth),
             static_cast<std::size_t>((band.bottom + 1) * kScreenWidth),
             plan.stores + band.firstStore, band.storeCount);
  }
}

void clearScreen(Services& services) {
  DisplayState& display = services.display;
  display.screenPixels.fill(0);
  display.cursorRow = 1;
  display.cursorColumn = 1;
}

}  // namespace tangleburr::services
