#pragma once
// Display and text services: one 320x200 screen of colour indices shown through a 256-entry
// palette, with a 40x25 grid of 8x8 text cells drawn into the same pixels.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/character_font.h"
#include "services/default_palette.h"
#include "services/host.h"
#include "services/kernels.h"

namespace tangleburr::services {

struct Services;

inline constexpr std::uint8_t kGraphicsMode = 13;
inline constexpr std::uint8_t kStartupTextMode = 3;
inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;
inline constexpr int kTextWindowRows = 24;

struct DisplayState {
  std::uint8_t screenMode = kStartupTextMode;
  std::array<std::uint8_t, kScreenBytes> screenPixels{};
  std::array<Rgb6, 256> palette{};
  int cursorRow = 1;
  int cursorColumn = 1;  // 41: the last character drawn stood in column 40
  int textColour = 7;
};

void setScreenMode(Services& services, std::uint8_t mode);
void setTextColour(Services& services, int colour);
void locateCursor(Services& services, int row, int column);
// The text at the cursor, in the text colour, wrapping to the next row and scrolling the text
// window as it goes; lineEnd: then to the start of the next row.
inline void printText(Services& services, std::string_view text, bool lineEnd) {
  kernels().printText(services, text, lineEnd);
}
// formatNumber's text and a blank, as printText prints it.
inline void printNumber(Services& services, float value, bool lineEnd) {
  kernels().printNumber(services, value, lineEnd);
}
// plotPixel(services, x, y, colour) is defined inline in services.h: it runs for every pixel the
// game plots.

// A line for drawLines: drawLine's arguments.
struct Line {
  int x1;
  int y1;
  int x2;
  int y2;
  int colour;
  std::uint16_t lineStyle;
};

// How drawLines draws a set of up to eight solid lines across and down (a frame, say): row by
// row, in each row every line that crosses it in the given order, so that the last line still
// wins where lines meet, while the stores of a row follow each other. Rows come in bands over
// which the same lines cross; a band of several rows has only lines down in it (a line across
// has one row, a band of its own), whose pixels side by side go as one store of two. Worked out
// by planLines, at compile time for a set that is known then.
struct LinePlan {
  static constexpr std::size_t kMostLines = 8;
  struct Store {
    enum class Kind { fill, one, two } kind;  // a span of one colour, a pixel, two pixels
    int left;                                 // the first pixel's column
    int right;                                // fill: the last pixel's column
    std::uint16_t bytes;                      // the colour; two: the left one in the low byte
  };
  struct Band {
    int top;
    int bottom;
    std::size_t firstStore;
    std::size_t storeCount;
  };
  bool byRows = false;  // false: the lines are drawn one by one with drawLine
  Line lines[kMostLines]{};
  std::size_t lineCount = 0;
  Band bands[2 * kMostLines]{};
  std::size_t bandCount = 0;
  Store stores[2 * kMostLines * kMostLines]{};
  std::size_t storeCount = 0;
};

constexpr LinePlan planLines(const Line* lines, std::size_t count) {
  LinePlan plan;
  if (count > LinePlan::kMostLines) {
    return plan;  // not by rows, and drawLines draws them from `lines` one by one
  }
  for (std::size_t k = 0; k < count; ++k) {
    plan.lines[k] = lines[k];
  }
  plan.lineCount = count;
  // Each line clipped to the screen: rows top to bottom, columns left to right.
  struct Piece {
    int top;
    int bottom;
    int left;
    int right;
    std::uint8_t value;
  };
  Piece pieces[LinePlan::kMostLines]{};
  std::size_t used = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const Line& line = lines[k];
    if (line.lineStyle != 0xFFFF || (line.y1 != line.y2 && line.x1 != line.x2)) {
      return plan;
    }
    const auto value = static_cast<std::uint8_t>(line.colour & 0xFF);
    Piece piece{};
    if (line.y1 == line.y2) {
      piece = {line.y1, line.y1, std::max(std::min(line.x1, line.x2), 0),
               std::min(std::max(line.x1, line.x2), kScreenWidth - 1), value};
      if (line.y1 < 0 || line.y1 >= kScreenHeight) {
        continue;
      }
    } else {
      piece = {std::max(std::min(line.y1, line.y2), 0),
               std::min(std::max(line.y1, line.y2), kScreenHeight - 1), line.x1, line.x1, value};
      if (line.x1 < 0 || line.x1 >= kScreenWidth) {
        continue;
      }
    }
    if (piece.top <= piece.bottom && piece.left <= piece.right) {
      pieces[used++] = piece;
    }
  }
  plan.byRows = true;
  // The rows at which the set of crossing lines changes, in order.
  int edges[2 * LinePlan::kMostLines]{};
  std::size_t edgeCount = 0;
  for (std::size_t k = 0; k < used; ++k) {
    for (const int edge : {pieces[k].top, pieces[k].bottom + 1}) {
      std::size_t at = edgeCount;
      while (at > 0 && edges[at - 1] > edge) {
        edges[at] = edges[at - 1];
        --at;
      }
      if (at == 0 || edges[at - 1] != edge) {
        edges[at] = edge;
        ++edgeCount;
      } else {
        for (std::size_t moved = at; moved < edgeCount; ++moved) {
          edges[moved] = edges[moved + 1];  // already there: close the gap again
        }
      }
    }
  }
  for (std::size_t e = 0; e + 1 < edgeCount; ++e) {
    LinePlan::Band band{edges[e], edges[e + 1] - 1, plan.storeCount, 0};
    for (std::size_t k = 0; k < used; ++k) {
      const Piece& piece = pieces[k];
      if (piece.top > band.top || band.bottom > piece.bottom) {
        continue;
      }
      using Kind = LinePlan::Store::Kind;
      LinePlan::Store* last = band.storeCount > 0 ? &plan.stores[plan.storeCount - 1] : nullptr;
      if (piece.left != piece.right) {
        plan.stores[plan.storeCount++] = {Kind::fill, piece.left, piece.right, piece.value};
      } else if (last != nullptr && last->kind == Kind::one && last->left == piece.left) {
        last->bytes = piece.value;  // drawn again over the one before
      } else if (last != nullptr && last->kind == Kind::one && last->left + 1 == piece.left) {
        *last = {Kind::two, last->left, piece.left,
                 static_cast<std::uint16_t>(last->bytes | piece.value << 8)};
      } else if (last != nullptr && last->kind == Kind::one && piece.left + 1 == last->left) {
        *last = {Kind::two, piece.left, last->left,
                 static_cast<std::uint16_t>(piece.value | last->bytes << 8)};
      } else {
        plan.stores[plan.storeCount++] = {Kind::one, piece.left, piece.left, piece.value};
      }
      band.storeCount = plan.storeCount - band.firstStore;
    }
    plan.bands[plan.bandCount++] = band;
  }
  return plan;
}

// "Illegal function call" for a drawing operation while no graphics screen is in force.
[[noreturn]] void failWithoutGraphicsScreen(const char* operation);
// A line from (x1, y1) to (x2, y2) by Bresenham's steps from the first end, the style's bits
// taken from the most significant one on, one per pixel; pixels off the screen are skipped.
inline void drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
                     std::uint16_t lineStyle) {
  kernels().drawLine(services, x1, y1, x2, y2, colour, lineStyle);
}
// drawLine for each of the lines, in order.
void drawLines(Services& services, const Line* lines, std::size_t count);
// drawLine for each of the plan's lines, in order.
inline void drawLines(Services& services, const LinePlan& plan) {
  kernels().drawLines(services, plan);
}
void clearScreen(Services& services);

// The text form of a number as printNumber shows it, without the trailing blank.
std::string formatNumber(float value);

}  // namespace tangleburr::services
