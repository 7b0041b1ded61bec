// The time of day as demos and the command line write it, read and printed exactly, without the
// C++ library's floating-point conversions: the same digits and the same value on every platform.

#include "records/time_of_day.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tangleburr::records {
namespace {

// Single precision: 24 significant bits, the smallest step 2^-149.
constexpr int kSignificantBits = 24;
constexpr int kLowestBit = -149;
// Whole parts beyond this many digits are far above any value read here.
constexpr std::size_t kLongestWholePart = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), isDigit);
}

// The number whole.fraction (decimal digits, the whole part below 2^34) rounded to the nearest
// single-precision value, ties to even. Exact: the fraction is turned into binary digit by digit,
// as long as the rounding needs, and whatever is left only tells whether anything follows.
float nearestSingle(std::uint64_t whole, std::string_view fractionDigits) {
  std::vector<std::uint8_t> fraction;
  fraction.reserve(fractionDigits.size());
  for (const char c : fractionDigits) {
    fraction.push_back(static_cast<std::uint8_t>(c - '0'));
  }
  while (!fraction.empty() && fraction.back() == 0) {
    fraction.pop_back();
  }
  // The binary digits of the fraction, from 2^-1 down.
  const auto nextFractionBit = [&fraction]() {
    unsigned carry = 0;
    for (auto digit = fraction.rbegin(); digit != fraction.rend(); ++digit) {
      const unsigned doubled = *digit * 2U + carry;
      *digit = static_cast<std::uint8_t>(doubled % 10);
      carry = doubled / 10;
    }
    while (!fraction.empty() && fraction.back() == 0) {
      fraction.pop_back();
    }
    return carry;
  };

  // The significant bits, starting at the highest set bit of whole.fraction.
  int highest = 0;  // the position (power of two) of the highest set bit
  std::uint64_t bits = 0;
  int lowest = 0;  // the position of the last bit in `bits`
  if (whole != 0) {
    highest = 63;
    while ((whole >> highest) == 0) {
      --highest;
    }
    bits = whole;
    lowest = 0;
  } else {
    // Skip the leading zero bits of the fraction, down to the subnormal range at most.
    int position = 0;
    for (;;) {
      if (fraction.empty()) {
        return 0.0F;
      }
      --position;
      if (nextFractionBit() != 0) {
        break;
      }
      if (position < kLowestBit - 1) {
        return 0.0F;  // below half the smallest step, with more to come: rounds to zero
      }
    }
    highest = position;
    bits = 1;
    lowest = position;
  }
  // Kept: 24 bits from the highest down, but none below the smallest step; then one rounding bit.
  const int keptLowest = std::max(highest - (kSignificantBits - 1), kLowestBit);
  while (lowest > keptLowest - 1) {
    bits = bits << 1 | nextFractionBit();
    --lowest;
  }
  // `bits` may hold more than needed when the whole part is long: shift the rest into the sticky.
  bool sticky = !fraction.empty();
  while (lowest < keptLowest - 1) {
    sticky = sticky || (bits & 1U) != 0;
    bits >>= 1;
    ++lowest;
  }
  const bool roundBit = (bits & 1U) != 0;
  std::uint64_t mantissa = bits >> 1;
  if (roundBit && (sticky || (mantissa & 1U) != 0)) {
    ++mantissa;
  }
  // mantissa * 2^keptLowest is a single-precision value (or the largest power of two past one),
  // so both steps below are exact.
  return static_cast<float>(std::ldexp(static_cast<double>(mantissa), keptLowest));
}

std::optional<float> readPlainDecimal(std::string_view text) {
  const auto point = text.find('.');
  std::string_view whole = text.substr(0, point);
  const auto fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (!allDigits(whole) || (point != std::string_view::npos && !allDigits(fraction))) {
    return std::nullopt;
  }
  while (whole.size() > 1 && whole.front() == '0') {
    whole.remove_prefix(1);
  }
  if (whole.size() > kLongestWholePart) {
    return std::nullopt;
  }
  std::uint64_t wholeValue = 0;
  for (const char c : whole) {
    wholeValue = wholeValue * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return nearestSingle(wholeValue, fraction);
}

// A non-negative decimal number: whole.fraction, the fraction without trailing zeros.
struct Decimal {
  std::uint64_t whole = 0;
  std::string fraction;
};

int compare(const Decimal& a, const Decimal& b) {
  if (a.whole != b.whole) {
    return a.whole < b.whole ? -1 : 1;
  }
  // Without trailing zeros, the digits compare as the numbers do.
  const int order = a.fraction.compare(b.fraction);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The exact value of a double from 0 to 2^33 whose lowest set bit is 2^-160 or above.
Decimal exactDecimal(double value) {
  Decimal decimal;
  decimal.whole = static_cast<std::uint64_t>(value);
  double rest = value - std::floor(value);
  // rest as a binary fraction of 5 words, most significant first; every step here is exact.
  std::array<std::uint32_t, 5> words{};
  for (int bit = 0; bit < 160 && rest != 0; ++bit) {
    rest *= 2;
    if (rest >= 1) {
      words[static_cast<std::size_t>(bit / 32)] |= 1U << (31 - bit % 32);
      rest -= 1;
    }
  }
  const auto isZero = [&words]() {
    return std::all_of(words.begin(), words.end(), [](std::uint32_t w) { return w == 0; });
  };
  while (!isZero()) {
    std::uint64_t carry = 0;
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
      const std::uint64_t product = std::uint64_t{*word} * 10 + carry;
      *word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    decimal.fraction += static_cast<char>('0' + carry);
  }
  return decimal;  // the last digit of a non-zero binary fraction is never 0
}

// `value` cut to `count` fraction digits, plus one in the last place when `up`.
Decimal cut(const Decimal& value, std::size_t count, bool up) {
  Decimal result{value.whole, value.fraction.substr(0, count)};
  result.fraction.resize(count, '0');
  if (up) {
    std::size_t i = count;
    for (; i > 0; --i) {
      if (result.fraction[i - 1] != '9') {
        ++result.fraction[i - 1];
        break;
      }
      result.fraction[i - 1] = '0';
    }
    if (i == 0) {
      ++result.whole;
    }
  }
  while (!result.fraction.empty() && result.fraction.back() == '0') {
    result.fraction.pop_back();
  }
  return result;
}

std::string text(const Decimal& value, std::size_t count) {
  std::string digits = std::to_string(value.whole);
  if (count > 0) {
    std::string fraction = value.fraction;
    fraction.resize(count, '0');
    digits += '.';
    digits += fraction;
  }
  return digits;
}

}  // namespace

std::optional<float> parseTimeOfDay(std::string_view field) {
  const auto value = readPlainDecimal(field);
  if (!value || !(*value <= kLargestTimeOfDay)) {
    return std::nullopt;
  }
  return value;
}

std::string formatTimeOfDay(float seconds) {
  // The fewest fraction digits that read back as the same value, that is that fall between the
  // midpoints to the neighbouring values (on them, when the value's last bit is 0, as a tie then
  // goes to it); of the two candidates of that length, the one nearer to the value, the even one
  // on a tie.
  const Decimal exact = exactDecimal(seconds);
  const double below = std::nextafter(seconds, 0.0F);
  const double above = std::nextafter(seconds, std::numeric_limits<float>::infinity());
  const Decimal low = exactDecimal(seconds == 0 ? 0.0 : (below + seconds) / 2);
  const Decimal high = exactDecimal((static_cast<double>(seconds) + above) / 2);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &seconds, sizeof bits);
  const bool boundsRead = (bits & 1U) == 0;
  const auto readsBack = [&](const Decimal& candidate) {
    const int fromLow = compare(candidate, low);
    const int toHigh = compare(candidate, high);
    return (fromLow > 0 || (fromLow == 0 && boundsRead)) &&
           (toHigh < 0 || (toHigh == 0 && boundsRead));
  };
  // Below 1, fewer digits than the fraction's leading zeros give 0 or a power of ten at least ten
  // times the value, neither of which reads back.
  const std::size_t fewest = exact.whole == 0 ? exact.fraction.find_first_not_of('0') : 0;
  for (std::size_t count = fewest; count < exact.fraction.size(); ++count) {
    const Decimal lower = cut(exact, count, false);
    const Decimal upper = cut(exact, count, true);
    const bool lowerReads = readsBack(lower);
    const bool upperReads = readsBack(upper);
    if (!lowerReads && !upperReads) {
      continue;
    }
    if (lowerReads != upperReads) {
      return text(lowerReads ? lower : upper, count);
    }
    // Both read back: the rest of the digits against one half.
    const std::string_view rest = std::string_view(exact.fraction).substr(count);
    const bool half = rest == "5";
    const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && !half);
    const char lastDigit =
        count == 0 ? static_cast<char>('0' + exact.whole % 10) : exact.fraction[count - 1];
    const bool lowerEven = (lastDigit - '0') % 2 == 0;
    return text(aboveHalf || (half && !lowerEven) ? upper : lower, count);
  }
  return text(exact, exact.fraction.size());
}

}  // namespace tangleburr::records
