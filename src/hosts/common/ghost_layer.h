#pragma once
// A raced run's ghost as the presented picture shows it (--race): the raced snake's pixels drawn
// as a faint outline over the scaled picture, and the race's split in the picture's top left
// corner, left of the score line, where the game draws nothing. Like an overlay it goes into
// the presented pixels only, never into the game's screen.

#include <cstdint>
#include <string>

#include "hosts/common/overlay.h"

namespace tangleburr::hosts {

struct GhostLayer {
  // kScreenBytes entries, non-zero where the ghost lies; nullptr: no ghost now.
  const std::uint8_t* lit = nullptr;
  std::uint64_t version = 0;  // changes whenever `lit` does
  std::string split;          // the split to say, or nothing
  bool operator==(const GhostLayer&) const = default;
};

// Draws `layer` over a canvas that shows the whole 320x200 picture (the scaler's output): each
// ghost pixel's square, with an edge where its neighbour is no ghost pixel (the whole square
// where it is only a pixel or two across), in white mixed in faintly; the split's text on a dark
// box, wrapped where it is too long. The rows touched.
RowSpan drawGhostLayer(const GhostLayer& layer, const OverlayCanvas& canvas);

}  // namespace tangleburr::hosts
