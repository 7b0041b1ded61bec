#pragma once
// How the 320x200 picture fills a window: the 4:3 rectangle it takes, and a sharp scaler that
// turns the screen's colour indices into that rectangle's pixels on the CPU. Each output pixel
// takes the source pixels it covers by area: at whole multiples every output pixel is one source
// pixel (no blur at all), at other sizes only the output pixel on an edge between two source
// pixels mixes them, and every source row and column keeps exactly the same weight, so none
// looks thicker than another. Nothing here needs a display.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/scaling.h"
#include "services/host.h"

namespace tangleburr::hosts {

struct PictureRect {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const PictureRect&) const = default;
};

// The largest 4:3 rectangle centred in an output of this size (in pixels); the rest is black.
PictureRect fitPicture(int outputWidth, int outputHeight);

// The picture's rectangle, centred, for each way of scaling (scaling.h). Integer: the whole
// steps a across and b down (320a x 200b) whose shape is nearest 4:3, within an eighth of it,
// and of those the largest; in an output too small for any such, the steps nearest 4:3; in one
// smaller than 320x200, as fit. Square: the largest 8:5 rectangle.
PictureRect placePicture(Scaling scaling, int outputWidth, int outputHeight);

// One output pixel (or row) of a source line shown on a target line: `second` weighs
// `weight`/256 and `first` the rest. On a line shorter than the source, the nearest pixel.
struct Sample {
  std::uint16_t first;
  std::uint16_t second;
  std::uint16_t weight;
  bool operator==(const Sample&) const = default;
};
std::vector<Sample> sharpSamples(int source, int target);

// The size the sharp scaler works at for a picture of this size: the picture's own up to
// kLargestScaledWidth x kLargestScaledHeight; a larger one a whole number of times (`factor`)
// the scaled size, which the display then stretches exactly, at most kLargeScaledWidth x
// kLargeScaledHeight. The picture then shrinks to factor x the scaled size (by less than
// `factor` pixels each way). So the work and the memory of a frame stay bounded whatever the
// size of the window.
inline constexpr int kLargestScaledWidth = 1920;
inline constexpr int kLargestScaledHeight = 1440;
inline constexpr int kLargeScaledWidth = 1280;
inline constexpr int kLargeScaledHeight = 960;
struct ScaledSize {
  int width;
  int height;
  int factor;
  bool operator==(const ScaledSize&) const = default;
};
ScaledSize scaledSize(int pictureWidth, int pictureHeight);
// The same for a picture of whole steps (Scaling::integer), whose factor divides the steps, so
// that every pixel stays whole; when no factor does, the picture's own size.
ScaledSize scaledSize(int pictureWidth, int pictureHeight, Scaling scaling);

// The palette as 32-bit 0xAARRGGBB colours, each 6-bit component made 8-bit.
using Colours = std::array<std::uint32_t, 256>;
Colours paletteColours(const services::Rgb6* palette);

class SharpScaler {
 public:
  struct RowBand {
    int first;  // output rows [first, end) changed
    int end;
  };

  // With `ownOutput` false the scaler keeps no output of its own: each update then writes into
  // a target, which must keep what was written before (a texture's pixels).
  void resize(int width, int height, bool ownOutput = true);
  // Forgets what was drawn: the next update redraws everything.
  void invalidate() { valid_ = false; }
  // Brings the output up to date with the screen; the output rows that changed, if any.
  std::optional<RowBand> update(const std::uint8_t* pixels, const Colours& colours);
  // The same, into `target`, whose rows lie `pitch` pixels apart.
  std::optional<RowBand> update(const std::uint8_t* pixels, const Colours& colours,
                                std::uint32_t* target, std::size_t pitch);
  // Writes output rows [first, end) again as the last update left them, into the scaler's own
  // output or into `target`: whatever was drawn over them (an overlay) is gone. Nothing before
  // the first update, which writes every row anyway.
  void rewriteRows(int first, int end) {
    rewriteRows(first, end, output_.data(), static_cast<std::size_t>(width_));
  }
  void rewriteRows(int first, int end, std::uint32_t* target, std::size_t pitch) const;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint32_t* output() const { return output_.data(); }
  std::uint32_t* output() { return output_.data(); }

 private:
  void writeRow(int y, std::uint32_t* out) const;

  int width_ = 0;
  int height_ = 0;
  std::vector<Sample> columns_;
  std::vector<Sample> rows_;
  std::vector<std::uint32_t> scaledRows_;  // each source row scaled across: 200 x width
  std::vector<std::uint32_t> output_;
  std::vector<std::uint8_t> shownPixels_ = std::vector<std::uint8_t>(services::kScreenBytes);
  Colours shownColours_{};
  bool valid_ = false;
};

}  // namespace tangleburr::hosts
