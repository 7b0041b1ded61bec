#pragma once
// A raced run's ghost as the presented picture shows it (--race): the raced snake's pixels drawn
// as a faint outline over the scaled picture, and the race's split in the picture's top left
// corner, left of the score line, where the game draws nothing. Like an overlay it goes into
// the presented pixels only, never into the game's screen.

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/overlay.h"

namespace tangleburr::hosts {

struct GhostLayer {
  // kScreenBytes entries, non-zero where the ghost lies; nullptr: no ghost now.
  const std::uint8_t* lit = nullptr;
  // The same pixels as offsets into the screen (320 y + x), `count` of them, in any order.
  const std::uint32_t* points = nullptr;
  std::size_t count = 0;
  std::uint64_t version = 0;  // changes whenever the pixels do
  std::string split;          // the split to say, or nothing
  bool operator==(const GhostLayer&) const = default;
};

// Draws the ghost over a canvas that shows the whole 320x200 picture (the scaler's output):
// each ghost pixel's square, with an edge where its neighbour is no ghost pixel (the whole
// square where it is only a pixel or two across), in white mixed in faintly. The rows touched.
RowSpan drawGhostOutline(const GhostLayer& layer, const OverlayCanvas& canvas);

// Draws the split's text on a dark box in the picture's top left corner, wrapped where it is
// too long; the rows touched (none for no split).
RowSpan drawRaceSplit(const std::string& split, const OverlayCanvas& canvas);

}  // namespace tangleburr::hosts
