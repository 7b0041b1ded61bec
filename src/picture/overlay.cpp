/*
 * Lays out panels of UTF-8 text and paints them into a canvas of 32-bit pixels. drawOverlay takes
 * one text scale for all panels and the rectangles from overlayBoxes, which works out the same
 * scale from the same size, so boxes and text agree. Text goes through codePage437 both when it is
 * measured and when it is drawn, so widths count glyphs and not bytes. Every pixel is written by
 * fillBox, which clips to the canvas, so the layout may hand it boxes that reach outside.
 */
#include "picture/overlay.h"

#include <algorithm>

#include "services/character_font.h"

namespace tangleburr::hosts {
namespace {

constexpr std::uint32_t kBoxColour = 0x000000;
constexpr int kBoxAlpha = 208;  // of 256: the picture shows through a little
constexpr std::uint32_t kEdgeColour = 0xAAAAAA;
constexpr std::uint32_t kTextColour = 0xFFFFFF;

// In font pixels (times the text scale).
constexpr int kPadX = 6;
constexpr int kPadY = 4;
constexpr int kLineHeight = 10;  // a glyph's 8 rows and 2 between lines
constexpr int kMargin = 6;       // from the canvas's edge, and between stacked boxes

// Control codes and 0x7F fall through to '?' like any character without a case here, so a text
// keeps one glyph for each character decoded.
std::uint8_t glyphFor(char32_t code) {
  if (code >= 0x20 && code < 0x7F) {
    return static_cast<std::uint8_t>(code);
  }
  switch (code) {
    case U'\u2014':  // em dash: the box line, which meets its neighbours
    case U'\u2500':
      return 0xC4;
    case U'\u2013':
      return '-';
    case U'\u00B7':
      return 0xFA;
    case U'\u2190':
      return 0x1B;
    case U'\u2191':
      return 0x18;
    case U'\u2192':
      return 0x1A;
    case U'\u2193':
      return 0x19;
    case U'\u00D7':
      return 'x';
    case U'\u2502':
      return 0xB3;
    default:
      return '?';
  }
}

// Red and blue are mixed in one multiplication, since the empty byte between them takes the
// product's low bits. The two weights add up to 256, so no channel overflows into the next: white
// over black at 112 gives 255 * 112 / 256 = 111. `alpha` must lie in 0 to 256, which fillBox sees
// to.
std::uint32_t mix(std::uint32_t under, std::uint32_t over, int alpha) {
  const auto a = static_cast<std::uint32_t>(alpha);
  const std::uint32_t keep = 256 - a;
  const std::uint32_t redBlue = ((under & 0xFF00FFU) * keep + (over & 0xFF00FFU) * a) >> 8;
  const std::uint32_t green = ((under & 0x00FF00U) * keep + (over & 0x00FF00U) * a) >> 8;
  return 0xFF000000U | (redBlue & 0xFF00FFU) | (green & 0x00FF00U);
}

struct PanelSize {
  int width;
  int height;
};

PanelSize panelSize(const OverlayPanel& panel, int scale) {
  std::size_t longest = 0;
  for (const std::string& line : panel.lines) {
    longest = std::max(longest, codePage437(line).size());
  }
  const int lines = static_cast<int>(panel.lines.size());
  // The last line needs no gap below it, hence the 2 taken off. A panel without lines is as high
  // as one with a single line. Two lines, the longer of ten glyphs, at scale 1 give 92 by 26.
  return {(static_cast<int>(longest) * 8 + 2 * kPadX) * scale,
          (std::max(lines, 1) * kLineHeight - 2 + 2 * kPadY) * scale};
}

}  // namespace

// An empty span is passed over, as its zeros would otherwise pull the result up to row 0. Rows
// between two spans are included: [10, 20) and [40, 50) give [10, 50).
RowSpan unite(RowSpan a, RowSpan b) {
  if (a.empty()) {
    return b;
  }
  if (b.empty()) {
    return a;
  }
  return {std::min(a.first, b.first), std::max(a.end, b.end)};
}

// Decodes one character a turn: the lead byte gives the number of bytes to follow and the top
// bits, and each following byte adds six more. E2 80 94 starts as 2, becomes 0x80 and then 0x2014,
// the em dash, drawn as 0xC4.
std::vector<std::uint8_t> codePage437(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int follow = 0;
    char32_t code = lead;
    if (lead >= 0xF8) {
      follow = -1;  // no UTF-8 lead byte
    } else if (lead >= 0xF0) {
      follow = 3;
      code = lead & 0x07U;
    } else if (lead >= 0xE0) {
      follow = 2;
      code = lead & 0x0FU;
    } else if (lead >= 0xC0) {
      follow = 1;
      code = lead & 0x1FU;
    } else if (lead >= 0x80) {
      follow = -1;  // a continuation byte without its lead
    }
    ++i;
    bool valid = follow >= 0;
    for (int k = 0; k < follow && valid; ++k) {
      // The byte that breaks a sequence is not consumed, so it is read again as a lead: a cut-off
      // character costs one '?' and the text after it survives.
      if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0U) != 0x80U) {
        valid = false;
        break;
      }
      code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3FU);
      ++i;
    }
    out.push_back(valid ? glyphFor(code) : static_cast<std::uint8_t>('?'));
  }
  return out;
}

int overlayTextScale(int canvasHeight) { return std::max(1, (canvasHeight + 150) / 300); }

namespace {

// The text scale for the height, or smaller where a panel would be wider than the canvas.
int panelScale(const Overlay& overlay, int width, int height) {
  // One scale serves all panels, so the widest decides. It stops at 1 even if a panel is still too
  // wide; overlayBoxes then narrows the box.
  int scale = overlayTextScale(height);
  while (scale > 1 &&
         std::any_of(overlay.panels.begin(), overlay.panels.end(), [&](const OverlayPanel& panel) {
           return panelSize(panel, scale).width > width;
         })) {
    --scale;
  }
  return scale;
}

}  // namespace

std::vector<PictureRect> overlayBoxes(const Overlay& overlay, int width, int height) {
  const int scale = panelScale(overlay, width, height);
  const int margin = kMargin * scale;
  std::vector<PictureRect> boxes(overlay.panels.size());
  // `top` and `bottom` are the edges of the room still free. Panels at the top move one down,
  // those at the bottom move the other up, so the first bottom panel listed lies lowest.
  int top = margin;
  int bottom = height - margin;
  int centreHeight = 0;
  for (const OverlayPanel& panel : overlay.panels) {
    if (panel.place == OverlayPlace::centre) {
      centreHeight += panelSize(panel, scale).height + margin;
    }
  }
  // Each centre panel added a margin after itself; the last one is taken off so that the stack
  // sits in the middle. The max covers an overlay with no centre panel, where the sum would be
  // negative.
  int centre = (height - std::max(centreHeight - margin, 0)) / 2;
  for (std::size_t i = 0; i < overlay.panels.size(); ++i) {
    const OverlayPanel& panel = overlay.panels[i];
    PanelSize size = panelSize(panel, scale);
    size.width = std::min(size.width, width);  // the padding gives way first
    int y = 0;
    switch (panel.place) {
      case OverlayPlace::top:
        y = top;
        top += size.height + margin;
        break;
      case OverlayPlace::bottom:
        bottom -= size.height;
        y = bottom;
        bottom -= margin;
        break;
      case OverlayPlace::centre:
        y = centre;
        centre += size.height + margin;
        break;
    }
    // Inside the canvas where it fits; a box larger than the canvas starts at its corner.
    y = std::max(0, std::min(y, height - size.height));
    const int x = std::max(0, (width - size.width) / 2);
    boxes[i] = PictureRect{x, y, size.width, size.height};
  }
  return boxes;
}

// A box wholly outside the canvas leaves an empty range and draws nothing. The clamp matters
// because mix subtracts alpha from 256 in unsigned arithmetic, where a larger value would wrap.
void fillBox(const OverlayCanvas& canvas, const PictureRect& box, std::uint32_t colour, int alpha) {
  const int x0 = std::max(box.x, 0);
  const int y0 = std::max(box.y, 0);
  const int x1 = std::min(box.x + box.width, canvas.width);
  const int y1 = std::min(box.y + box.height, canvas.height);
  alpha = std::clamp(alpha, 0, 256);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = canvas.pixels + static_cast<std::size_t>(y) * canvas.pitch;
    for (int x = x0; x < x1; ++x) {
      row[x] = mix(row[x], colour, alpha);
    }
  }
}

void drawText(const OverlayCanvas& canvas, int x, int y, int scale,
              const std::vector<std::uint8_t>& characters, std::uint32_t colour) {
  scale = std::max(scale, 1);
  for (std::size_t c = 0; c < characters.size(); ++c) {
    // The font holds 8 bytes a glyph, one for each row, with the leftmost pixel in the highest
    // bit: character 65 takes bytes 520 to 527.
    const std::size_t glyph = static_cast<std::size_t>(characters[c]) * 8;
    const int left = x + static_cast<int>(c) * 8 * scale;
    for (int row = 0; row < 8; ++row) {
      const std::uint8_t bits = services::characterFont[glyph + static_cast<std::size_t>(row)];
      for (int column = 0; column < 8; ++column) {
        if ((bits & (0x80U >> column)) != 0) {
          fillBox(canvas, PictureRect{left + column * scale, y + row * scale, scale, scale}, colour,
                  256);
        }
      }
    }
  }
}

RowSpan drawOverlay(const Overlay& overlay, const OverlayCanvas& canvas) {
  if (overlay.empty() || canvas.pixels == nullptr) {
    return {};
  }
  const int scale = panelScale(overlay, canvas.width, canvas.height);
  const std::vector<PictureRect> boxes = overlayBoxes(overlay, canvas.width, canvas.height);
  RowSpan touched;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const PictureRect& box = boxes[i];
    // The order matters: the shade first, then the opaque edges, then the text on top. Later
    // panels cover earlier ones where boxes overlap.
    fillBox(canvas, box, kBoxColour, kBoxAlpha);
    const int edge = scale;
    fillBox(canvas, {box.x, box.y, box.width, edge}, kEdgeColour, 256);
    fillBox(canvas, {box.x, box.y + box.height - edge, box.width, edge}, kEdgeColour, 256);
    fillBox(canvas, {box.x, box.y, edge, box.height}, kEdgeColour, 256);
    fillBox(canvas, {box.x + box.width - edge, box.y, edge, box.height}, kEdgeColour, 256);
    const OverlayPanel& panel = overlay.panels[i];
    for (std::size_t line = 0; line < panel.lines.size(); ++line) {
      const std::vector<std::uint8_t> characters = codePage437(panel.lines[line]);
      const int textWidth = static_cast<int>(characters.size()) * 8 * scale;
      const int left =
          panel.leftAligned ? box.x + kPadX * scale : box.x + (box.width - textWidth) / 2;
      drawText(canvas, left, box.y + (kPadY + static_cast<int>(line) * kLineHeight) * scale, scale,
               characters, kTextColour);
    }
    // A box may be higher than the canvas, so the span is cut to rows that exist before it is
    // reported.
    const int first = std::clamp(box.y, 0, canvas.height);
    const int end = std::clamp(box.y + box.height, 0, canvas.height);
    touched = unite(touched, RowSpan{first, end});
  }
  return touched;
}

}  // namespace tangleburr::hosts
