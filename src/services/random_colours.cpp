// The snake's drawing: many points, each in a colour from the next number of the generator.

#include <array>
#include <cstdint>
#include <cstring>

#include "services/kernel_forms.h"
#include "services/services.h"

#if TANGLEBURR_X86_KERNELS
#include <immintrin.h>
#endif

namespace tangleburr::services {

void portable::plotInRandomColours(Services& services, const float* xs, const float* ys,
                                   std::size_t count, float leftOut, int shades, int firstColour) {
  for (std::size_t k = 0; k < count; ++k) {
    if (xs[k] > leftOut && ys[k] > leftOut) {
      const float unit = randomUnit(services);
      // floor(r * shades) + firstColour; r is never negative, so truncation is the floor.
      const int colour = static_cast<int>(static_cast<double>(unit) * shades) + firstColour;
      plotPixel(services, xs[k], ys[k], colour);
    }
  }
}

namespace {

constexpr std::uint32_t kStateMask = 0xFFFFFFU;

// floor(r * shades) with r = state / 2^24 is (state * shades) / 2^24 rounded down, exactly: the
// product is below 2^32.
std::uint32_t colourOf(std::uint32_t state, std::uint32_t shades, std::uint32_t firstColour) {
  return ((state * shades) >> 24) + firstColour;
}

// One point, as the portable form draws it, with the generator's state kept at hand (in a
// register, where the portable form's goes through memory with every pixel stored).
std::uint32_t plotOne(std::uint8_t* pixels, std::uint32_t state, float x, float y, float leftOut,
                      std::uint32_t shades, std::uint32_t firstColour) {
  if (!(x > leftOut && y > leftOut)) {
    return state;
  }
  state = (state * kRandomMultiplier + kRandomIncrement) & kStateMask;
  if (x >= -0.5F && x < 319.5F && y >= -0.5F && y < 199.5F) {
    const int column = roundToNearestEven(x);
    const int row = roundToNearestEven(y);
    pixels[static_cast<std::size_t>(row * kScreenWidth + column)] =
        static_cast<std::uint8_t>(colourOf(state, shades, firstColour) & 0xFF);
  }
  return state;
}

}  // namespace

void baseline::plotInRandomColours(Services& services, const float* xs, const float* ys,
                                   std::size_t count, float leftOut, int shades, int firstColour) {
  if (services.display.screenMode != kGraphicsMode) {
    // plotPixel fails at the first point that is drawn, with its number already taken.
    portable::plotInRandomColours(services, xs, ys, count, leftOut, shades, firstColour);
    return;
  }
  std::uint8_t* const pixels = services.display.screenPixels.data();
  std::uint32_t state = services.randomState;
  for (std::size_t k = 0; k < count; ++k) {
    state = plotOne(pixels, state, xs[k], ys[k], leftOut, static_cast<std::uint32_t>(shades),
                    static_cast<std::uint32_t>(firstColour));
  }
  services.randomState = state;
}

#if TANGLEBURR_X86_KERNELS
namespace {

// k steps of the generator from state s give A_k s + C_k (mod 2^24).
struct Jump {
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
};

constexpr Jump after(Jump jump, Jump then) {
  return {(then.multiplier * jump.multiplier) & kStateMask,
          (then.multiplier * jump.increment + then.increment) & kStateMask};
}

// A_k and C_k for any k, by squaring: a handful of multiplies.
Jump jumpOf(std::size_t steps) {
  Jump total;
  Jump power{kRandomMultiplier, kRandomIncrement};
  for (; steps != 0; steps >>= 1) {
    if ((steps & 1) != 0) {
      total = after(total, power);
    }
    power = after(power, power);
  }
  return total;
}

std::uint32_t advance(std::uint32_t state, std::size_t steps) {
  const Jump jump = jumpOf(steps);
  return (jump.multiplier * state + jump.increment) & kStateMask;
}

// The jumps for 1 to 8 steps, lane by lane.
struct FirstEight {
  std::array<std::uint32_t, 8> multiplier;
  std::array<std::uint32_t, 8> increment;
};
constexpr FirstEight makeFirstEight() {
  FirstEight eight{};
  Jump jump;
  for (std::size_t k = 0; k < 8; ++k) {
    jump = after(jump, Jump{kRandomMultiplier, kRandomIncrement});
    eight.multiplier[k] = jump.multiplier;
    eight.increment[k] = jump.increment;
  }
  return eight;
}
constexpr FirstEight kFirstEight = makeFirstEight();

// Points 0 to count - 1 (a multiple of 8), eight at a time; returns how many numbers were drawn.
// Lane j of `next` holds the state of the j-th number still to come, so the eight numbers of a
// block come from one multiply and one add each, none waiting for another; the pixels are then
// stored one by one in order, so that a later point still wins over an earlier one in the same
// place. A block with points left out goes lane by lane.
__attribute__((target("avx2"))) std::size_t plotEightAtATime(std::uint8_t* pixels,
                                                             std::uint32_t state, const float* xs,
                                                             const float* ys, std::size_t count,
                                                             float leftOut, std::uint32_t shades,
                                                             std::uint32_t firstColour) {
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(kStateMask));
  __m256i firstMultipliers;
  __m256i firstIncrements;
  std::memcpy(&firstMultipliers, kFirstEight.multiplier.data(), sizeof firstMultipliers);
  std::memcpy(&firstIncrements, kFirstEight.increment.data(), sizeof firstIncrements);
  const __m256i from = _mm256_set1_epi32(static_cast<int>(state));
  __m256i next = _mm256_and_si256(
      _mm256_add_epi32(_mm256_mullo_epi32(firstMultipliers, from), firstIncrements), mask);
  const __m256i eightMultiplier = _mm256_set1_epi32(static_cast<int>(kFirstEight.multiplier[7]));
  const __m256i eightIncrement = _mm256_set1_epi32(static_cast<int>(kFirstEight.increment[7]));
  const __m256 bound = _mm256_set1_ps(leftOut);
  const __m256 lowest = _mm256_set1_ps(-0.5F);
  const __m256 rightEdge = _mm256_set1_ps(319.5F);
  const __m256 bottomEdge = _mm256_set1_ps(199.5F);
  static_assert(kScreenWidth == 256 + 64);
  const __m256i shadeLanes = _mm256_set1_epi32(static_cast<int>(shades));
  const __m256i firstLanes = _mm256_set1_epi32(static_cast<int>(firstColour));
  const __m256i lowByte = _mm256_set1_epi32(0xFF);
  const bool combinedTestHolds = leftOut >= -0.5F;
  std::size_t drawn = 0;
  for (std::size_t k = 0; k < count; k += 8) {
    const __m256 x = _mm256_loadu_ps(xs + k);
    const __m256 y = _mm256_loadu_ps(ys + k);
    // The processor's rounding, as roundToNearestEven.
    const __m256i row = _mm256_cvtps_epi32(y);
    const __m256i offset = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_slli_epi32(row, 8), _mm256_slli_epi32(row, 6)),  // 320 row
        _mm256_cvtps_epi32(x));
    // Mostly all eight points are drawn and on the screen: leftOut < x < 319.5 and
    // leftOut < y < 199.5, with leftOut at least -0.5.
    const int common = _mm256_movemask_ps(_mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(x, bound, _CMP_GT_OQ), _mm256_cmp_ps(x, rightEdge, _CMP_LT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(y, bound, _CMP_GT_OQ),
                      _mm256_cmp_ps(y, bottomEdge, _CMP_LT_OQ))));
    if (common == 0xFF && combinedTestHolds) {
      // The colour's low 8 bits in the low byte, the offset (below 2^16) above it.
      const __m256i colour =
          _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(next, shadeLanes), 24), firstLanes);
      const __m256i packed =
          _mm256_or_si256(_mm256_slli_epi32(offset, 8), _mm256_and_si256(colour, lowByte));
      next = _mm256_and_si256(
          _mm256_add_epi32(_mm256_mullo_epi32(next, eightMultiplier), eightIncrement), mask);
      drawn += 8;
      // Two pixels to a 64-bit move out of the vector unit.
      const __m128i low = _mm256_castsi256_si128(packed);
      const __m128i high = _mm256_extracti128_si256(packed, 1);
      const std::uint64_t pairs[4] = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                                      static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)),
                                      static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                                      static_cast<std::uint64_t>(_mm_extract_epi64(high, 1))};
      for (const std::uint64_t pair : pairs) {
        const auto first = static_cast<std::uint32_t>(pair);
        pixels[first >> 8] = static_cast<std::uint8_t>(first);
        const auto second = static_cast<std::uint32_t>(pair >> 32);
        pixels[second >> 8] = static_cast<std::uint8_t>(second);
      }
      continue;
    }
    // Otherwise lane by lane: the points drawn take the first states of `next`, in order.
    const int kept = _mm256_movemask_ps(
        _mm256_and_ps(_mm256_cmp_ps(x, bound, _CMP_GT_OQ), _mm256_cmp_ps(y, bound, _CMP_GT_OQ)));
    const int onScreen =
        _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x, lowest, _CMP_GE_OQ),
                                                       _mm256_cmp_ps(x, rightEdge, _CMP_LT_OQ)),
                                         _mm256_and_ps(_mm256_cmp_ps(y, lowest, _CMP_GE_OQ),
                                                       _mm256_cmp_ps(y, bottomEdge, _CMP_LT_OQ))));
    if (kept == 0) {
      continue;
    }
    std::uint32_t states[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states), next);
    std::int32_t offsets[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets), offset);
    std::size_t taken = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((kept >> lane & 1) == 0) {
        continue;
      }
      if ((onScreen >> lane & 1) != 0) {
        pixels[static_cast<std::size_t>(offsets[lane])] =
            static_cast<std::uint8_t>(colourOf(states[taken], shades, firstColour) & 0xFF);
      }
      ++taken;
    }
    const Jump jump = jumpOf(taken);
    next = _mm256_and_si256(
        _mm256_add_epi32(
            _mm256_mullo_epi32(next, _mm256_set1_epi32(static_cast<int>(jump.multiplier))),
            _mm256_set1_epi32(static_cast<int>(jump.increment))),
        mask);
    drawn += taken;
  }
  return drawn;
}

}  // namespace

void avx2::plotInRandomColours(Services& services, const float* xs, const float* ys,
                               std::size_t count, float leftOut, int shades, int firstColour) {
  if (services.display.screenMode != kGraphicsMode) {
    // plotPixel fails at the first point that is drawn, with its number already taken.
    portable::plotInRandomColours(services, xs, ys, count, leftOut, shades, firstColour);
    return;
  }
  std::uint8_t* const pixels = services.display.screenPixels.data();
  const auto shadeCount = static_cast<std::uint32_t>(shades);
  const auto first = static_cast<std::uint32_t>(firstColour);
  std::uint32_t state = services.randomState;
  std::size_t k = count - count % 8;
  const std::size_t drawn = plotEightAtATime(pixels, state, xs, ys, k, leftOut, shadeCount, first);
  state = advance(state, drawn);
  for (; k < count; ++k) {
    state = plotOne(pixels, state, xs[k], ys[k], leftOut, shadeCount, first);
  }
  services.randomState = state;
}
#endif

}  // namespace tangleburr::services
