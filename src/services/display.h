#pragma once
// Display and text services: one 320x200 screen of colour indices shown through a 256-entry
// palette, with a 40x25 grid of 8x8 text cells drawn into the same pixels.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/character_font.h"
#include "services/default_palette.h"
#include "services/host.h"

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
void printText(Services& services, std::string_view text, bool lineEnd);
void printNumber(Services& services, float value, bool lineEnd);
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

// "Illegal function call" for a drawing operation while no graphics screen is in force.
[[noreturn]] void failWithoutGraphicsScreen(const char* operation);
void drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
              std::uint16_t lineStyle);
namespace plain {
// printText character by character; printText draws text that fits on the cursor's row a pixel
// row at a time.
void printText(Services& services, std::string_view text, bool lineEnd);
// printNumber through formatNumber; printNumber writes a score's digits without strings.
void printNumber(Services& services, float value, bool lineEnd);
// drawLine pixel by pixel; drawLine draws solid lines across or down in one go.
void drawLine(Services& services, int x1, int y1, int x2, int y2, int colour,
              std::uint16_t lineStyle);
}  // namespace plain
// drawLine for each of the lines, in order.
void drawLines(Services& services, const Line* lines, std::size_t count);
void clearScreen(Services& services);

// The text form of a number as printNumber shows it, without the trailing blank.
std::string formatNumber(float value);

}  // namespace tangleburr::services
