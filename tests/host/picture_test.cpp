#include "picture/picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace tangleburr::hosts {
namespace {

TEST(FitPicture, LargestCentredFourByThree) {
  struct Case {
    int outputWidth;
    int outputHeight;
    PictureRect picture;
  };
  const Case cases[] = {
      {1280, 960, {0, 0, 1280, 960}},      // exact
      {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
      {640, 480, {0, 0, 640, 480}},
      {800, 600, {0, 0, 800, 600}},
      {640, 800, {0, 160, 640, 480}},    // bars above and below
      {2560, 1920, {0, 0, 2560, 1920}},  // a HiDPI drawable, twice a 1280x960 window
      {320, 240, {0, 0, 320, 240}},
      {1600, 1200, {0, 0, 1600, 1200}},  // 320x200 times 5 across, 6 down: exact
      {100, 50, {16, 0, 67, 50}},        // smaller than the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
    const PictureRect picture = fitPicture(c.outputWidth, c.outputHeight);
    EXPECT_EQ(picture, c.picture);
  }
}

TEST(PlacePicture, EachScalingsRectangle) {
  struct Case {
    Scaling scaling;
    int outputWidth;
    int outputHeight;
    PictureRect picture;
  };
  const Case cases[] = {
      {Scaling::fit, 1920, 1080, {240, 0, 1440, 1080}},       // as fitPicture
      {Scaling::integer, 1600, 1200, {0, 0, 1600, 1200}},     // 5 x 6: exact 4:3
      {Scaling::integer, 1920, 1200, {160, 0, 1600, 1200}},   // 6 x 6 is too far from 4:3
      {Scaling::integer, 1920, 1080, {320, 40, 1280, 1000}},  // 4 x 5
      {Scaling::integer, 1280, 960, {160, 80, 960, 800}},     // 3 x 4
      {Scaling::integer, 2560, 1440, {320, 20, 1920, 1400}},  // 6 x 7
      {Scaling::integer, 640, 480, {0, 40, 640, 400}},        // none near 4:3: the nearest, largest
      {Scaling::integer, 320, 240, {0, 20, 320, 200}},
      {Scaling::integer, 300, 240, {0, 7, 300, 225}},    // smaller than the screen: as fit
      {Scaling::square, 1280, 960, {0, 80, 1280, 800}},  // 8:5
      {Scaling::square, 1920, 1080, {96, 0, 1728, 1080}},
      {Scaling::square, 320, 240, {0, 20, 320, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << scalingName(c.scaling) << " " << c.outputWidth << "x" << c.outputHeight);
    EXPECT_EQ(placePicture(c.scaling, c.outputWidth, c.outputHeight), c.picture);
  }
  for (const Scaling scaling : {Scaling::fit, Scaling::integer, Scaling::square}) {
    EXPECT_EQ(scalingNamed(scalingName(scaling)), scaling);
  }
  EXPECT_EQ(scalingNamed("stretch"), std::nullopt);
}

TEST(PlacePicture, WholeStepsStayWholeWhenTheScalerWorksSmaller) {
  struct Case {
    int width;
    int height;
    ScaledSize scaled;
  };
  const Case cases[] = {
      {1600, 1200, {1600, 1200, 1}},  // within the bound
      {3200, 2400, {1600, 1200, 2}},  // 10 x 12: halved, 5 x 6
      {2560, 1800, {2560, 1800, 1}},  // 8 x 9 share no factor: its own size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaledSize(c.width, c.height, Scaling::integer), c.scaled) << c.width;
  }
  EXPECT_EQ(scaledSize(2560, 1920, Scaling::fit), scaledSize(2560, 1920));
}

// Up to a bound the scaler works at the picture's own size; beyond it at a whole fraction that
// the display stretches exactly, so that a window of any size costs no more than the bound.
TEST(ScaledSize, ThePicturesOwnUpToTheBoundThenAWholeFraction) {
  struct Case {
    int width;
    int height;
    ScaledSize scaled;
  };
  const Case cases[] = {
      {320, 240, {320, 240, 1}},
      {1280, 960, {1280, 960, 1}},
      {1920, 1440, {1920, 1440, 1}},
      {1921, 1440, {960, 720, 2}},
      {2880, 2160, {960, 720, 3}},
      {5120, 3840, {1280, 960, 4}},
      {21333, 16000, {1254, 941, 17}},
      {32767, 24575, {1260, 945, 26}},
      {1, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    const ScaledSize scaled = scaledSize(c.width, c.height);
    EXPECT_EQ(scaled, c.scaled) << c.width << "x" << c.height;
    EXPECT_LE(scaled.width * scaled.height, kLargestScaledWidth * kLargestScaledHeight);
    EXPECT_LE(c.width - scaled.factor * scaled.width, scaled.factor - 1);
    EXPECT_LE(c.height - scaled.factor * scaled.height, scaled.factor - 1);
  }
}

// At a whole multiple every output pixel is one source pixel; otherwise each source pixel keeps
// the same total weight, so no row or column looks thicker than another.
TEST(SharpSamples, WholeMultiplesCopyAndOtherSizesShareWeightEvenly) {
  struct Case {
    int source;
    int target;
  };
  const Case cases[] = {{320, 1280}, {200, 1000}, {200, 960}, {200, 480},  {320, 1440},
                        {200, 1080}, {320, 800},  {200, 600}, {200, 2160}, {320, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " on " << c.target);
    const std::vector<Sample> samples = sharpSamples(c.source, c.target);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(c.target));
    std::vector<double> weight(static_cast<std::size_t>(c.source));
    int blended = 0;
    for (std::size_t j = 0; j < samples.size(); ++j) {
      const Sample& s = samples[j];
      ASSERT_LT(s.second, c.source);
      ASSERT_LE(s.first, s.second);
      ASSERT_LE(s.second - s.first, 1);
      if (j > 0) {
        ASSERT_GE(s.first, samples[j - 1].first);
      }
      weight[s.first] += 1.0 - s.weight / 256.0;
      weight[s.second] += s.weight / 256.0;
      blended += s.weight != 0 ? 1 : 0;
    }
    if (c.target % c.source == 0) {
      EXPECT_EQ(blended, 0);
      for (std::size_t j = 0; j < samples.size(); ++j) {
        EXPECT_EQ(samples[j].first, j / static_cast<std::size_t>(c.target / c.source));
      }
    }
    if (c.target >= c.source) {
      const double share = static_cast<double>(c.target) / c.source;
      for (std::size_t i = 0; i < weight.size(); ++i) {
        EXPECT_NEAR(weight[i], share, 0.01) << "source pixel " << i;
      }
      EXPECT_LE(blended, c.source) << "one mixed output pixel per edge at most";
    }
  }
}

TEST(PaletteColours, SixBitComponentsBecomeEightBit) {
  std::array<services::Rgb6, 256> palette{};
  palette[1] = {63, 0, 32};
  palette[2] = {1, 62, 21};
  const Colours colours = paletteColours(palette.data());
  EXPECT_EQ(colours[0], 0xFF000000U);
  EXPECT_EQ(colours[1], 0xFFFF0082U);
  EXPECT_EQ(colours[2], 0xFF04FB55U);
}

class SharpScalerTest : public testing::Test {
 protected:
  std::array<std::uint8_t, services::kScreenBytes> screen_{};
  Colours colours_{};
  SharpScaler scaler_;

  void SetUp() override {
    for (std::size_t i = 0; i < colours_.size(); ++i) {
      colours_[i] = 0xFF000000U | static_cast<std::uint32_t>(i * 0x010101U);
    }
  }
  std::uint32_t at(int x, int y) const {
    return scaler_.output()[static_cast<std::size_t>(y * scaler_.width() + x)];
  }
};

TEST_F(SharpScalerTest, WholeMultipleReplicatesEachPixel) {
  scaler_.resize(640, 400);
  screen_[5 * 320 + 7] = 200;
  const auto band = scaler_.update(screen_.data(), colours_);
  ASSERT_TRUE(band);
  EXPECT_EQ(band->first, 0);
  EXPECT_EQ(band->end, 400);
  for (int y = 8; y < 14; ++y) {
    for (int x = 12; x < 18; ++x) {
      const bool inside = x / 2 == 7 && y / 2 == 5;
      EXPECT_EQ(at(x, y), colours_[inside ? 200 : 0]) << x << "," << y;
    }
  }
}

TEST_F(SharpScalerTest, UniformAreasKeepTheirColourExactly) {
  scaler_.resize(1440, 1080);
  screen_.fill(77);
  scaler_.update(screen_.data(), colours_);
  for (int y = 0; y < 1080; y += 7) {
    for (int x = 0; x < 1440; x += 5) {
      ASSERT_EQ(at(x, y), colours_[77]) << x << "," << y;
    }
  }
}

TEST_F(SharpScalerTest, RedrawsOnlyTheRowsThatChanged) {
  scaler_.resize(1280, 960);
  scaler_.update(screen_.data(), colours_);
  EXPECT_FALSE(scaler_.update(screen_.data(), colours_)) << "nothing changed";

  screen_[100 * 320 + 160] = 15;  // source row 100 spans output rows 480..484 (4.8 per row)
  const auto band = scaler_.update(screen_.data(), colours_);
  ASSERT_TRUE(band);
  EXPECT_GE(band->first, 478);
  EXPECT_LE(band->first, 480);
  EXPECT_GE(band->end, 484);
  EXPECT_LE(band->end, 486);
  EXPECT_EQ(at(640, 482), colours_[15]);

  colours_[3] = 0xFF123456U;  // a palette change shows everywhere
  const auto all = scaler_.update(screen_.data(), colours_);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->first, 0);
  EXPECT_EQ(all->end, 960);

  scaler_.invalidate();
  EXPECT_TRUE(scaler_.update(screen_.data(), colours_));
}

// Into a texture's pixels (rows a pitch apart, kept from frame to frame) the scaler writes what
// it keeps in its own output, changed rows only, and nothing past each row's end.
TEST_F(SharpScalerTest, WritesIntoATargetAsIntoItsOwnOutput) {
  constexpr int kWidth = 700;
  constexpr int kHeight = 525;
  constexpr std::size_t kPitch = 704;
  constexpr std::uint32_t kUntouched = 0x12345678U;
  SharpScaler target;
  target.resize(kWidth, kHeight, false);
  scaler_.resize(kWidth, kHeight);
  std::vector<std::uint32_t> texture(kPitch * kHeight, kUntouched);
  for (int step = 0; step < 3; ++step) {
    for (std::size_t i = 0; i < screen_.size(); i += 97 + static_cast<std::size_t>(step)) {
      screen_[i] = static_cast<std::uint8_t>(i + static_cast<std::size_t>(step) * 31);
    }
    const auto own = scaler_.update(screen_.data(), colours_);
    const auto into = target.update(screen_.data(), colours_, texture.data(), kPitch);
    ASSERT_TRUE(own && into);
    EXPECT_EQ(own->first, into->first);
    EXPECT_EQ(own->end, into->end);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(texture[static_cast<std::size_t>(y) * kPitch + static_cast<std::size_t>(x)],
                  at(x, y))
            << x << "," << y << " at step " << step;
      }
      for (std::size_t x = kWidth; x < kPitch; ++x) {
        ASSERT_EQ(texture[static_cast<std::size_t>(y) * kPitch + x], kUntouched);
      }
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
