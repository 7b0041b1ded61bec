/*
 * Paints a race's two additions straight into the canvas: the ghost's points become squares with
 * edges, and the split becomes wrapped text on a shaded box. Both entry points check their input,
 * hand over to a helper that paints through the overlay's fillBox and drawText, and return the
 * rows touched. fillBox mixes with what already lies there, so a second pass over the same rows
 * without fresh pixels would come out stronger.
 */
#include "picture/ghost_layer.h"

#include <algorithm>
#include <vector>

#include "services/host.h"

namespace tangleburr::hosts {
namespace {

constexpr std::uint32_t kGhostColour = 0xFFFFFFFFU;
constexpr int kGhostAlpha = 112;  // of 256: faint beside the game's own colours
constexpr std::uint32_t kShade = 0xFF000000U;
constexpr int kShadeAlpha = 176;
constexpr std::uint32_t kSplitColour = 0xFFFFE070U;
// The split's room: the screen's columns left of the score line and its rows above the
// playfield's frame.
constexpr int kRoomColumns = 110;
constexpr int kRoomRows = 28;

// The canvas's first column (or row) of a source column (row).
int edgeOf(int source, int sourceSize, int canvasSize) { return source * canvasSize / sourceSize; }

// `text` in lines of at most `columns` characters, broken at spaces where it can be.
std::vector<std::string> wrapped(const std::string& text, std::size_t columns) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (rest.size() > columns && columns > 0) {
    // The search starts at index `columns`, one past the longest line, so a line that fills the
    // width exactly still ends at its space: "ahead by 12" in 8 columns gives "ahead by" and "12".
    std::size_t cut = rest.rfind(' ', columns);
    if (cut == std::string::npos || cut == 0) {
      cut = columns;
    }
    lines.push_back(rest.substr(0, cut));
    // Only a space is dropped at the cut; a word broken for want of one keeps its characters.
    rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  if (!rest.empty()) {
    lines.push_back(rest);
  }
  return lines;
}

RowSpan drawOutline(const GhostLayer& layer, const OverlayCanvas& canvas) {
  constexpr int kWidth = services::kScreenWidth;
  constexpr int kHeight = services::kScreenHeight;
  const std::uint8_t* lit = layer.lit;
  // Places off the screen count as unlit, so a ghost at the border gets its edge there too.
  const auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < kWidth && y < kHeight &&
           lit[static_cast<std::size_t>(y * kWidth + x)] != 0;
  };
  RowSpan rows;
  for (std::size_t k = 0; k < layer.count; ++k) {
    const int x = static_cast<int>(layer.points[k] % kWidth);
    const int y = static_cast<int>(layer.points[k] / kWidth);
    if (y >= kHeight) {
      continue;
    }
    const int top = edgeOf(y, kHeight, canvas.height);
    // The end is the next source row's start, so squares meet without a gap: on 480 rows, row 10
    // takes 24 and 25, and row 11 starts at 26. The max keeps one row where the canvas is smaller
    // than the screen.
    const int bottom = std::max(top + 1, edgeOf(y + 1, kHeight, canvas.height));
    const int left = edgeOf(x, kWidth, canvas.width);
    const int right = std::max(left + 1, edgeOf(x + 1, kWidth, canvas.width));
    const int across = right - left;
    const int down = bottom - top;
    if (across <= 2 || down <= 2) {
      fillBox(canvas, {left, top, across, down}, kGhostColour, kGhostAlpha);
    } else {
      const int thick = std::max(1, std::min(across, down) / 3);
      if (!at(x, y - 1)) {
        fillBox(canvas, {left, top, across, thick}, kGhostColour, kGhostAlpha);
      }
      if (!at(x, y + 1)) {
        fillBox(canvas, {left, bottom - thick, across, thick}, kGhostColour, kGhostAlpha);
      }
      if (!at(x - 1, y)) {
        fillBox(canvas, {left, top, thick, down}, kGhostColour, kGhostAlpha);
      }
      if (!at(x + 1, y)) {
        fillBox(canvas, {right - thick, top, thick, down}, kGhostColour, kGhostAlpha);
      }
    }
    rows = unite(rows, {top, bottom});
  }
  return rows;
}

RowSpan drawSplit(const std::string& split, const OverlayCanvas& canvas) {
  const int roomWidth = edgeOf(kRoomColumns, services::kScreenWidth, canvas.width);
  const int roomHeight = edgeOf(kRoomRows, services::kScreenHeight, canvas.height);
  const int scale = std::max(1, canvas.width / 640);
  // At 1280 across the room is 440 wide and the scale 2, so (440 - 8) / 16 = 27 columns. The lower
  // bound of 1 keeps wrapped cutting.
  const auto columns = static_cast<std::size_t>(std::max(1, (roomWidth - 4 * scale) / (8 * scale)));
  const std::vector<std::string> lines = wrapped(split, columns);
  std::size_t longest = 0;
  for (const std::string& line : lines) {
    longest = std::max(longest, codePage437(line).size());
  }
  const int lineHeight = 10 * scale;
  const int height =
      std::min(roomHeight - scale, static_cast<int>(lines.size()) * lineHeight + 2 * scale);
  const PictureRect box{scale, scale, static_cast<int>(longest) * 8 * scale + 4 * scale, height};
  fillBox(canvas, box, kShade, kShadeAlpha);
  int y = box.y + 2 * scale;
  for (const std::string& line : lines) {
    // A line that would not fit whole inside the box is left out, with those after it.
    if (y + 8 * scale > box.y + box.height) {
      break;
    }
    drawText(canvas, box.x + 2 * scale, y, scale, codePage437(line), kSplitColour);
    y += lineHeight;
  }
  return {std::max(0, box.y), std::min(canvas.height, box.y + box.height)};
}

}  // namespace

RowSpan drawGhostOutline(const GhostLayer& layer, const OverlayCanvas& canvas) {
  if (layer.lit == nullptr) {
    return {};
  }
  const RowSpan rows = drawOutline(layer, canvas);
  return {std::max(rows.first, 0), std::min(rows.end, canvas.height)};
}

RowSpan drawRaceSplit(const std::string& split, const OverlayCanvas& canvas) {
  // Without this, no text would still leave a small shaded box of bare padding.
  if (split.empty()) {
    return {};
  }
  return drawSplit(split, canvas);
}

}  // namespace tangleburr::hosts
