// The CRC-32 the trace takes and the portable one (the web build's, which has no zlib) against
// zlib's over lengths that take every path of their loops and tails, and over real screens.

#include "records/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tangleburr::records {
namespace {

std::uint32_t zlibCrc(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                      std::size_t count) {
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), bytes.data() + offset, static_cast<uInt>(count)));
}

TEST(Crc32, PortableEqualsZlibOnEveryLengthAndAlignment) {
  std::mt19937 random(20240611);
  std::vector<std::uint8_t> bytes(4096);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t count = 0; count <= 300; ++count) {
      ASSERT_EQ(portableCrc32(bytes.data() + offset, count), zlibCrc(bytes, offset, count))
          << "offset " << offset << ", " << count << " bytes";
    }
  }
  EXPECT_EQ(portableCrc32(bytes.data(), bytes.size()), zlibCrc(bytes, 0, bytes.size()));
}

TEST(Crc32, EqualsZlibOnEveryLengthAndAlignment) {
  // The CRC the trace takes: with carry-less multiplies where the processor has them, from 256
  // bytes on, in blocks of 256, 128 and 16 bytes and a tail.
  std::mt19937 random(99);
  std::vector<std::uint8_t> bytes(2048);
  for (auto& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  for (std::size_t offset = 0; offset < 4; ++offset) {
    for (std::size_t count = 0; count <= 1100; ++count) {
      ASSERT_EQ(crc32(bytes.data() + offset, count), zlibCrc(bytes, offset, count))
          << "offset " << offset << ", " << count << " bytes";
    }
  }
}

TEST(Crc32, ContinuesAnEarlierCrcAsZlibDoes) {
  const std::vector<std::uint8_t> bytes = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(portableCrc32(bytes.data(), bytes.size()), 0xCBF43926U);  // the standard check value
  const std::uint32_t first = portableCrc32(bytes.data(), 4);
  EXPECT_EQ(portableCrc32(bytes.data() + 4, 5, first), 0xCBF43926U);
}

TEST(Crc32, ScreensOfEveryKindGiveZlibsValue) {
  // Screens as the game makes them: all black, a few colours in runs, and noise.
  std::mt19937 random(7);
  std::vector<std::uint8_t> screen(64000, 0);
  EXPECT_EQ(crc32(screen.data(), screen.size()), zlibCrc(screen, 0, screen.size()));
  EXPECT_EQ(portableCrc32(screen.data(), screen.size()), zlibCrc(screen, 0, screen.size()));
  for (std::size_t i = 0; i < screen.size(); ++i) {
    screen[i] = static_cast<std::uint8_t>((i / 320) % 9);
  }
  EXPECT_EQ(portableCrc32(screen.data(), screen.size()), zlibCrc(screen, 0, screen.size()));
  for (int round = 0; round < 20; ++round) {
    for (auto& pixel : screen) {
      pixel = static_cast<std::uint8_t>(random());
    }
    ASSERT_EQ(portableCrc32(screen.data(), screen.size()), zlibCrc(screen, 0, screen.size()));
    ASSERT_EQ(crc32(screen.data(), screen.size()), zlibCrc(screen, 0, screen.size()));
  }
}

}  // namespace
}  // namespace tangleburr::records
