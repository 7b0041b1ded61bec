// The random generator, its seeding and the time of day.

#include <gtest/gtest.h>

#include <cstdint>

#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using services::randomUnit;
using services::seedRandom;

class RandomTest : public ::testing::Test {
 protected:
  ScriptedHost host;
  services::DisplayState display;
  services::Services services{host, display};
};

TEST_F(RandomTest, UnseededSequenceStartsWithTheKnownDraws) {
  EXPECT_NEAR(randomUnit(services), 0.7055475, 5e-8);
  EXPECT_NEAR(randomUnit(services), 0.5334240, 5e-8);
  EXPECT_NEAR(randomUnit(services), 0.5795186, 5e-8);
}

TEST_F(RandomTest, SeedingReplacesBits8To23AndKeepsTheLowByte) {
  struct Case {
    double seed;
    std::uint32_t folded;  // (H >> 16) ^ (H & 0xFFFF), H the upper half of the double
  };
  // Worked out by hand from the IEEE 754 patterns (43200 = 0x40E51800'00000000).
  const Case cases[] = {
      {0.0, 0x0000},
      {1.0, 0x3FF0},
      {43200.0, 0x58E5},
      {static_cast<double>(86399.99F), 0x570A},
      {static_cast<double>(12345.67F), 0x5C1D},
      {-2.5, 0xC004},
  };
  for (const std::uint32_t lowByte : {0x00U, 0x5AU, 0xFFU}) {
    for (const Case& c : cases) {
      services.randomState = 0xABCD00U | lowByte;
      seedRandom(services, c.seed);
      EXPECT_EQ(services.randomState, (c.folded << 8) | lowByte)
          << "seed " << c.seed << ", low byte " << lowByte;
    }
  }
}

TEST_F(RandomTest, EqualSeedsGiveEqualSequences) {
  ScriptedHost otherHost;
  services::DisplayState otherDisplay;
  services::Services other{otherHost, otherDisplay};
  seedRandom(services, 43200.0);
  seedRandom(other, 43200.0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(randomUnit(services), randomUnit(other));
  }
}

TEST_F(RandomTest, DrawsSpanZeroToJustBelowOne) {
  services.randomState = stateBefore(0xFFFFFFU);
  const float largest = randomUnit(services);
  EXPECT_EQ(largest, 1.0F - 0x1p-24F);
  EXPECT_LT(largest, 1.0F);

  services.randomState = stateBefore(0);
  EXPECT_EQ(randomUnit(services), 0.0F);
}

TEST_F(RandomTest, DrawsFollowTheGeneratorStep) {
  std::uint32_t state = services::kRandomStartState;
  for (int i = 0; i < 1000; ++i) {
    state = nextRandomState(state);
    const float unit = randomUnit(services);
    ASSERT_EQ(unit, static_cast<float>(state) * 0x1p-24F) << "draw " << i;
    ASSERT_LT(unit, 1.0F);
  }
}

TEST(SecondsSinceMidnight, ConvertsClockFields) {
  struct Case {
    services::LocalTime time;
    float seconds;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0.0F},  {{12, 0, 0, 0}, 43200.0F}, {{23, 59, 59, 99}, 86399.99F},
      {{0, 0, 1, 50}, 1.5F}, {{1, 2, 3, 4}, 3723.04F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(services::secondsSinceMidnight(c.time), c.seconds)
        << c.time.hours << ":" << c.time.minutes << ":" << c.time.seconds << "."
        << c.time.hundredths;
  }
}

}  // namespace
}  // namespace tangleburr::coretest
