#pragma once
// What a host shows over the picture: short lines of text in boxes (the state it is in, help, a
// pace just changed), drawn with the 8x8 character font into the PRESENTED pixels, the scaled
// 32-bit picture that the window or the page puts on the screen. The game's screen (its 64000
// colour indices, what a trace's CRC and a screenshot hold) is never touched: an overlay exists
// only between the scaler's output and the display. Nothing here needs a display.
//
// A host builds an Overlay (a list of panels), hands it to its picture each frame, and the
// picture draws it after the scaler, over rows that the scaler writes afresh whenever the
// overlay changes or goes (SharpScaler::rewriteRows), so no overlay pixel outlives its panel.
// drawOverlay lays the panels out; fillBox and drawText are the primitives, for a host's own
// shapes (a timeline).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture/picture.h"

namespace tangleburr::hosts {

// 32-bit pixels 0xAARRGGBB (the alpha byte is written 0xFF), rows `pitch` pixels apart.
struct OverlayCanvas {
  std::uint32_t* pixels;
  std::size_t pitch;
  int width;
  int height;
};

enum class OverlayPlace {
  top,     // near the top edge, centred across; several stack downwards
  centre,  // in the middle of the picture
  bottom,  // near the bottom edge; several stack upwards
};

struct OverlayPanel {
  std::vector<std::string> lines;  // UTF-8; see codePage437
  OverlayPlace place = OverlayPlace::centre;
  bool leftAligned = false;  // the lines start together (a table); otherwise each is centred
  bool operator==(const OverlayPanel&) const = default;
};

struct Overlay {
  std::vector<OverlayPanel> panels;
  bool empty() const { return panels.empty(); }
  bool operator==(const Overlay&) const = default;
};

// Output rows [first, end); empty when first >= end.
struct RowSpan {
  int first = 0;
  int end = 0;
  bool empty() const { return first >= end; }
  bool operator==(const RowSpan&) const = default;
};
RowSpan unite(RowSpan a, RowSpan b);

// The characters of the font for a UTF-8 text: printable ASCII as itself, a few others as the
// code page's own glyphs (— · ← ↑ → ↓ ×, the box lines), anything else as '?'.
std::vector<std::uint8_t> codePage437(std::string_view utf8);

// How many canvas pixels one font pixel takes on a picture this high: 1 up to 449 rows, 2 up
// to 749, and so on; less where a panel would be wider than the canvas.
int overlayTextScale(int canvasHeight);

// Where each panel's box lies on a canvas of this size, in the order of the panels; boxes are
// kept inside the canvas where they fit.
std::vector<PictureRect> overlayBoxes(const Overlay& overlay, int width, int height);

// Draws every panel: a dark box that lets a little of the picture through, a light edge, the
// lines centred in it. The rows touched.
RowSpan drawOverlay(const Overlay& overlay, const OverlayCanvas& canvas);

// The primitives, clipped to the canvas. fillBox mixes `colour` over what is there, `alpha`
// 0 (nothing) to 256 (opaque); drawText draws the glyphs' set pixels only, each `scale` pixels
// square, from (x, y) at the top left.
void fillBox(const OverlayCanvas& canvas, const PictureRect& box, std::uint32_t colour, int alpha);
void drawText(const OverlayCanvas& canvas, int x, int y, int scale,
              const std::vector<std::uint8_t>& characters, std::uint32_t colour);

}  // namespace tangleburr::hosts
