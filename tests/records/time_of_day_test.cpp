// The time of day's text form, read and printed without the library's floating-point
// conversions (which the web build lacks), against those conversions over many values: reading
// is rounding to the nearest single-precision value, printing the shortest plain form that reads
// back as the same value.

#include "records/time_of_day.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tangleburr::records {
namespace {

float fromBits(std::uint32_t bits) {
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

const std::uint32_t kLargestBits = bitsOf(kLargestTimeOfDay);

#if defined(__cpp_lib_to_chars)

// What the C++ library makes of it; nothing where it reports a value out of range.
std::optional<float> libraryRead(const std::string& text) {
  float value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string libraryPrint(float value) {
  char text[128];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

// The values printed: every value near the ends of the range and near powers of two, the
// subnormals' start, and a stride through all the rest.
std::vector<float> printedValues() {
  std::vector<float> values;
  const auto around = [&values](std::uint32_t centre, std::uint32_t reach) {
    for (std::uint32_t bits = centre > reach ? centre - reach : 0;
         bits <= std::min(centre + reach, kLargestBits); ++bits) {
      values.push_back(fromBits(bits));
    }
  };
  around(0, 3000);
  around(kLargestBits, 3000);
  for (int power = -20; power <= 16; ++power) {
    around(bitsOf(std::ldexp(1.0F, power)), 200);
  }
  for (std::uint32_t bits = 0; bits <= kLargestBits; bits += 7919) {
    values.push_back(fromBits(bits));
  }
  // Clock readings: whole hundredths of a second, as the local clock gives them.
  for (long hundredths = 0; hundredths < 8640000; hundredths += 997) {
    values.push_back(static_cast<float>(static_cast<double>(hundredths) / 100.0));
  }
  return values;
}

TEST(TimeOfDayText, PrintsWhatTheLibraryPrints) {
  for (const float value : printedValues()) {
    ASSERT_EQ(formatTimeOfDay(value), libraryPrint(value)) << "bits " << bitsOf(value);
  }
}

TEST(TimeOfDayText, ReadsWhatTheLibraryReads) {
  std::mt19937_64 random(86399);
  const auto digits = [&random](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  std::vector<std::string> texts;
  for (int i = 0; i < 200000; ++i) {
    std::string text = std::to_string(random() % 86400);
    const auto fraction = static_cast<std::size_t>(random() % 14);
    if (fraction > 0) {
      text += "." + digits(fraction);
    }
    texts.push_back(text);
  }
  for (int i = 0; i < 2000; ++i) {  // long fractions and leading zeros
    texts.push_back(std::string(random() % 4, '0') + std::to_string(random() % 100) + "." +
                    digits(static_cast<std::size_t>(40 + random() % 200)));
  }
  // The exact midpoints between neighbouring values, and a hair either side of them.
  for (std::uint32_t bits = 1; bits < kLargestBits; bits += 104729) {
    const double midpoint = (static_cast<double>(fromBits(bits)) + fromBits(bits + 1)) / 2;
    char text[400];
    std::snprintf(text, sizeof text, "%.160f", midpoint);  // exact: at most 150 digits
    std::string exact(text);
    exact.erase(exact.find_last_not_of('0') + 1);
    texts.push_back(exact);
    texts.push_back(exact + "1");
    std::string below = exact;
    --below.back();  // the last digit of a midpoint is 5
    texts.push_back(below + "9999");
  }
  for (const std::string& text : texts) {
    const auto expected = libraryRead(text);
    if (!expected) {
      continue;
    }
    const auto read = parseTimeOfDay(text);
    const std::optional<float> inRange =
        *expected <= kLargestTimeOfDay ? expected : std::optional<float>();
    ASSERT_EQ(read, inRange) << text;
  }
}

#endif  // __cpp_lib_to_chars

TEST(TimeOfDayText, PrintedValuesReadBackWithAtMostNineSignificantDigits) {
  std::mt19937 random(12);
  for (int i = 0; i < 100000; ++i) {
    const float value = fromBits(static_cast<std::uint32_t>(random() % (kLargestBits + 1)));
    const std::string text = formatTimeOfDay(value);
    ASSERT_EQ(parseTimeOfDay(text), value) << text;
    const std::string significant = text.substr(text.find_first_not_of("0."));
    std::size_t count = 0;
    for (const char c : significant) {
      count += c != '.' ? 1 : 0;
    }
    // Trailing zeros of a whole number are not significant.
    const bool whole = text.find('.') == std::string::npos;
    ASSERT_TRUE(whole || count <= 9) << text;
  }
}

struct ReadCase {
  const char* text;
  std::optional<float> value;
};

TEST(TimeOfDayText, ReadsTheRangeAndTheFormOfADemo) {
  const ReadCase cases[] = {
      {"0", 0.0F},
      {"43200.5", 43200.5F},
      {"00043200.50", 43200.5F},
      {"12345.67", 12345.67F},
      {"86399.99", kLargestTimeOfDay},
      {"86399.9922", kLargestTimeOfDay},
      {"86399.99609374", kLargestTimeOfDay},  // below the midpoint to 86400
      {"86399.99609375", std::nullopt},       // the midpoint: to even, which is 86400
      {"86400", std::nullopt},
      {"9999999999999999999999", std::nullopt},
      // Nearer to 0 than to the smallest step: 0, a value in range.
      {"0.0000000000000000000000000000000000000000000000000000000001", 0.0F},
      {"0.0000000000000000000000000000000000000000000014", std::ldexp(1.0F, -149)},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {" 1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(parseTimeOfDay(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(TimeOfDayText, PrintsTheShortestForm) {
  EXPECT_EQ(formatTimeOfDay(0.0F), "0");
  EXPECT_EQ(formatTimeOfDay(43200.0F), "43200");
  EXPECT_EQ(formatTimeOfDay(43200.5F), "43200.5");
  EXPECT_EQ(formatTimeOfDay(12345.67F), "12345.67");
  EXPECT_EQ(formatTimeOfDay(kLargestTimeOfDay), "86399.99");
  EXPECT_EQ(formatTimeOfDay(0.1F), "0.1");
  EXPECT_EQ(formatTimeOfDay(std::ldexp(1.0F, -149)),
            "0.000000000000000000000000000000000000000000001");
}

}  // namespace
}  // namespace tangleburr::records
