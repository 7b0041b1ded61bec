/*
 * Decides where the 320x200 picture lies in an output and turns its colour indices into scaled
 * 32-bit pixels. placePicture picks the rectangle and scaledSize how many pixels to compute for
 * it. SharpScaler works in two passes: changed screen rows are stretched across into scaledRows_,
 * and output rows are then mixed from one or two of those. It remembers the last indices and
 * colours so that an unchanged row costs only a comparison. resize must come before update, and an
 * update before rewriteRows has anything to write.
 */
#include "picture/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "records/screenshot_png.h"

namespace tangleburr::hosts {
namespace {

// `second` weighs w/256 of the result, per 8-bit channel; equal colours blend to themselves.
std::uint32_t blend(std::uint32_t first, std::uint32_t second, std::uint32_t w) {
  if (w == 0) {
    return first;
  }
  // The weights add up to 256, so a channel stays within its byte: 200 and 100 at w = 64 give (200
  // * 192 + 100 * 64) / 256 = 175.
  const std::uint32_t keep = 256 - w;
  const std::uint32_t redBlue = (((first & 0xFF00FFU) * keep + (second & 0xFF00FFU) * w) >> 8);
  const std::uint32_t green = (((first & 0x00FF00U) * keep + (second & 0x00FF00U) * w) >> 8);
  return 0xFF000000U | (redBlue & 0xFF00FFU) | (green & 0x00FF00U);
}

}  // namespace

PictureRect fitPicture(int outputWidth, int outputHeight) {
  const long w = std::max(outputWidth, 1);
  const long h = std::max(outputHeight, 1);
  long width = w;
  long height = h;
  // Compares w/h with 4/3 by cross multiplication, free of rounding. An output of 1920x1080 is too
  // wide (5760 > 4320), so the picture is 1440x1080 and starts at x = 240.
  if (w * 3 > h * 4) {
    width = std::max((h * 8 + 3) / 6, 1L);  // h * 4/3, rounded
  } else {
    height = std::max((w * 6 + 4) / 8, 1L);  // w * 3/4, rounded
  }
  return PictureRect{static_cast<int>((w - width) / 2), static_cast<int>((h - height) / 2),
                     static_cast<int>(width), static_cast<int>(height)};
}

PictureRect placePicture(Scaling scaling, int outputWidth, int outputHeight) {
  const long w = std::max(outputWidth, 1);
  const long h = std::max(outputHeight, 1);
  if (scaling == Scaling::square) {
    long width = w;
    long height = h;
    // Square pixels make the picture 320:200, which is 8:5: on 1920x1080 it becomes 1728x1080 at x
    // = 96.
    if (w * 5 > h * 8) {
      width = std::max((h * 16 + 5) / 10, 1L);  // h * 8/5, rounded
    } else {
      height = std::max((w * 10 + 8) / 16, 1L);  // w * 5/8, rounded
    }
    return PictureRect{static_cast<int>((w - width) / 2), static_cast<int>((h - height) / 2),
                       static_cast<int>(width), static_cast<int>(height)};
  }
  // Below 320 columns or 200 rows not even one whole step fits, so the integer mode falls back to
  // the fitted picture.
  const long most = std::min(w / services::kScreenWidth, h / services::kScreenHeight);
  if (scaling == Scaling::fit || most < 1) {
    return fitPicture(outputWidth, outputHeight);
  }
  // The shape of a across, b down is 320a:200b = (4:3) * 1.2a/b; its distance from 4:3 is
  // |1.2a/b - 1|, here |6a - 5b| / 5b, compared as a fraction.
  long bestA = 1;
  long bestB = 1;
  bool bestNear = false;
  long bestOffNum = 0;
  long bestOffDen = 1;
  // Tries every pair of whole steps that fits. On 1920x1080 the steps 6 by 5 are the largest but
  // too far from 4:3 (11/25), while 4 by 5 is off by only 1/25 and has the largest area of the
  // near ones, giving 1280x1000.
  for (long a = 1; a <= w / services::kScreenWidth; ++a) {
    for (long b = 1; b <= h / services::kScreenHeight; ++b) {
      const long offNum = std::labs(6 * a - 5 * b);
      const long offDen = 5 * b;
      const bool near = offNum * 8 <= offDen;  // within an eighth
      const bool closer = offNum * bestOffDen < bestOffNum * offDen;
      const bool same = offNum * bestOffDen == bestOffNum * offDen;
      bool better = false;
      // The first pair always replaces the starting values, which stand for no candidate.
      if (a == 1 && b == 1) {
        better = true;
      } else if (near != bestNear) {
        // A pair near 4:3 beats one that is not, whatever their sizes.
        better = near;
      } else if (near) {
        // Among near pairs size comes first and shape settles ties; among the others below, shape
        // comes first. So on 640x400, where no pair is near, 2 by 2 wins over 1 by 1: the same
        // shape, but larger.
        better = a * b > bestA * bestB || (a * b == bestA * bestB && closer);
      } else {
        better = closer || (same && a * b > bestA * bestB);
      }
      if (better) {
        bestA = a;
        bestB = b;
        bestNear = near;
        bestOffNum = offNum;
        bestOffDen = offDen;
      }
    }
  }
  const long width = bestA * services::kScreenWidth;
  const long height = bestB * services::kScreenHeight;
  return PictureRect{static_cast<int>((w - width) / 2), static_cast<int>((h - height) / 2),
                     static_cast<int>(width), static_cast<int>(height)};
}

std::vector<Sample> sharpSamples(int source, int target) {
  std::vector<Sample> samples(static_cast<std::size_t>(target));
  const long n = source;
  const long m = target;
  for (long j = 0; j < m; ++j) {
    Sample& sample = samples[static_cast<std::size_t>(j)];
    if (m < n) {
      // When shrinking, an output pixel could span several source pixels, so the one under its
      // centre is taken unmixed.
      const auto nearest = static_cast<std::uint16_t>(((2 * j + 1) * n) / (2 * m));
      sample = Sample{nearest, nearest, 0};
      continue;
    }
    // Output pixel j covers the source line from j*n/m to (j+1)*n/m, no more than one source
    // pixel's width: all of one pixel, or the end of one and the start of the next.
    const long begin = j * n;
    const long end = begin + n;
    const long first = begin / m;
    const long boundary = (first + 1) * m;
    if (end <= boundary) {
      sample = Sample{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(first), 0};
      continue;
    }
    // The weight is the share of the output pixel that lies past the boundary, in 256ths and
    // rounded. For 200 rows on 480, output row 2 covers 400 to 600 with the boundary at 480, so
    // row 1 weighs 120/200, or 154. Reaching past the boundary also means that first + 1 is still
    // a source pixel, as `end` never exceeds n * m.
    const long weight = ((end - boundary) * 256 + n / 2) / n;
    if (weight == 0) {
      sample = Sample{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(first), 0};
    } else if (weight >= 256) {
      sample =
          Sample{static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 1), 0};
    } else {
      sample = Sample{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(first + 1),
                      static_cast<std::uint16_t>(weight)};
    }
  }
  return samples;
}

ScaledSize scaledSize(int pictureWidth, int pictureHeight) {
  pictureWidth = std::max(pictureWidth, 1);
  pictureHeight = std::max(pictureHeight, 1);
  if (pictureWidth <= kLargestScaledWidth && pictureHeight <= kLargestScaledHeight) {
    return {pictureWidth, pictureHeight, 1};
  }
  // Each division rounds up, and the larger factor serves both directions so that the shape is
  // kept. The size returned is rounded down and may lose a fraction of a pixel.
  const int factor = std::max((pictureWidth + kLargeScaledWidth - 1) / kLargeScaledWidth,
                              (pictureHeight + kLargeScaledHeight - 1) / kLargeScaledHeight);
  return {pictureWidth / factor, pictureHeight / factor, factor};
}

ScaledSize scaledSize(int pictureWidth, int pictureHeight, Scaling scaling) {
  if (scaling != Scaling::integer || pictureWidth % services::kScreenWidth != 0 ||
      pictureHeight % services::kScreenHeight != 0) {
    return scaledSize(pictureWidth, pictureHeight);
  }
  const int across = pictureWidth / services::kScreenWidth;
  const int down = pictureHeight / services::kScreenHeight;
  // The smallest factor of both steps that brings the picture within the bound.
  for (int factor = 1; factor <= std::min(across, down); ++factor) {
    // The factor must divide both steps, or source pixels would come out uneven: steps 4 and 6 can
    // be halved to 2 and 3, while 4 and 5 can only stay as they are.
    if (across % factor == 0 && down % factor == 0 &&
        pictureWidth / factor <= kLargestScaledWidth &&
        pictureHeight / factor <= kLargestScaledHeight) {
      return {pictureWidth / factor, pictureHeight / factor, factor};
    }
  }
  // No common factor brings it within the bound, so whole steps are kept at full size.
  return {pictureWidth, pictureHeight, 1};
}

Colours paletteColours(const services::Rgb6* palette) {
  Colours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0xFF000000U | (std::uint32_t{services::eightBitComponent(palette[i].red)} << 16) |
                 (std::uint32_t{services::eightBitComponent(palette[i].green)} << 8) |
                 services::eightBitComponent(palette[i].blue);
  }
  return colours;
}

void SharpScaler::resize(int width, int height, bool ownOutput) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The same size keeps the held picture valid, so the next update still writes changed rows only.
  if (width == width_ && height == height_ && ownOutput == !output_.empty()) {
    return;
  }
  width_ = width;
  height_ = height;
  columns_ = sharpSamples(services::kScreenWidth, width);
  rows_ = sharpSamples(services::kScreenHeight, height);
  const auto w = static_cast<std::size_t>(width);
  // Made afresh rather than resized, so that a smaller picture gives the memory back.
  scaledRows_ = std::vector<std::uint32_t>(w * services::kScreenHeight);
  // Without its own output the scaler has no room here, and the caller must give update a target.
  output_ = std::vector<std::uint32_t>(ownOutput ? w * static_cast<std::size_t>(height) : 0);
  // The new buffers hold no picture yet, so the next update has to write every row.
  valid_ = false;
}

std::optional<SharpScaler::RowBand> SharpScaler::update(const std::uint8_t* pixels,
                                                        const Colours& colours) {
  return update(pixels, colours, output_.data(), static_cast<std::size_t>(width_));
}

std::optional<SharpScaler::RowBand> SharpScaler::update(const std::uint8_t* pixels,
                                                        const Colours& colours,
                                                        std::uint32_t* target, std::size_t pitch) {
  if (width_ == 0 || target == nullptr) {
    return std::nullopt;
  }
  // New colours change pixels whose indices stayed the same, so all rows count as changed.
  const bool all = !valid_ || colours != shownColours_;
  std::array<bool, services::kScreenHeight> changed{};
  bool any = false;
  for (int y = 0; y < services::kScreenHeight; ++y) {
    const std::uint8_t* row = pixels + y * services::kScreenWidth;
    std::uint8_t* shown = shownPixels_.data() + y * services::kScreenWidth;
    // Only changed rows are copied and stretched; the others keep their earlier result in
    // scaledRows_. For the same reason `target` must still hold what the last update wrote, as
    // output rows without a change are skipped.
    if (all || std::memcmp(row, shown, services::kScreenWidth) != 0) {
      std::memcpy(shown, row, services::kScreenWidth);
      changed[static_cast<std::size_t>(y)] = true;
      any = true;
      std::uint32_t* scaled = scaledRows_.data() + static_cast<std::size_t>(y) * columns_.size();
      for (std::size_t x = 0; x < columns_.size(); ++x) {
        const Sample& s = columns_[x];
        scaled[x] = blend(colours[row[s.first]], colours[row[s.second]], s.weight);
      }
    }
  }
  shownColours_ = colours;
  valid_ = true;
  if (!any) {
    return std::nullopt;
  }
  // When the picture is smaller than the screen, a changed row may be sampled by no output row;
  // the band then stays {height_, 0}, which is empty.
  int first = height_;
  int end = 0;
  for (int y = 0; y < height_; ++y) {
    const Sample& s = rows_[static_cast<std::size_t>(y)];
    // An output row depends on up to two screen rows. On 480 rows a change in screen row 1
    // rewrites output rows 2, 3 and 4, so the band is {2, 5}. Rows inside a band need not all have
    // been written.
    if (!changed[s.first] && !changed[s.second]) {
      continue;
    }
    first = std::min(first, y);
    end = y + 1;
    writeRow(y, target + static_cast<std::size_t>(y) * pitch);
  }
  return RowBand{first, end};
}

void SharpScaler::writeRow(int y, std::uint32_t* out) const {
  const std::size_t w = columns_.size();
  const Sample& s = rows_[static_cast<std::size_t>(y)];
  const std::uint32_t* upper = scaledRows_.data() + s.first * w;
  const std::uint32_t* lower = scaledRows_.data() + s.second * w;
  // With weight 0 both samples name the same row, so a plain copy will do.
  if (s.weight == 0) {
    std::memcpy(out, upper, w * sizeof(std::uint32_t));
  } else {
    for (std::size_t x = 0; x < w; ++x) {
      out[x] = blend(upper[x], lower[x], s.weight);
    }
  }
}

// Mixes the rows again from scaledRows_, which drawing on the target never alters, so whatever was
// painted over them is gone. What update compares against is left as it was, and rows outside the
// picture are ignored.
void SharpScaler::rewriteRows(int first, int end, std::uint32_t* target, std::size_t pitch) const {
  if (!valid_ || target == nullptr) {
    return;
  }
  for (int y = std::max(first, 0); y < std::min(end, height_); ++y) {
    writeRow(y, target + static_cast<std::size_t>(y) * pitch);
  }
}

}  // namespace tangleburr::hosts
