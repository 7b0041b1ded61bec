#include "records/crc32.h"

#include <array>

#include "services/kernels.h"

#ifndef TANGLEBURR_HAVE_LIBDEFLATE
#define TANGLEBURR_HAVE_LIBDEFLATE 0
#endif
#ifndef TANGLEBURR_HAVE_ZLIB
#define TANGLEBURR_HAVE_ZLIB 0
#endif
#if TANGLEBURR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#if TANGLEBURR_HAVE_ZLIB
#include <zlib.h>
#endif

#if TANGLEBURR_X86_KERNELS
#include <immintrin.h>
// 256-bit vectors are passed in memory without AVX, which GCC notes at every inline helper that
// takes one; none crosses an interface here.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace tangleburr::records {
namespace {

// tables[0] is the classic byte table; tables[k][b] is the CRC of byte b followed by k zero
// bytes, so that eight bytes can be folded in with eight independent look-ups. They are made on
// first use rather than kept as constants: 8 KiB of numbers that do not compress would be most of
// what the web page's WebAssembly carries as data.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables makeTables() {
  Tables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    }
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t previous = tables[k - 1][byte];
      tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFFU];
    }
  }
  return tables;
}

const Tables& crcTables() {
  static const Tables tables = makeTables();
  return tables;
}

#if TANGLEBURR_X86_KERNELS
// CRC-32 by folding with carry-less multiplies, as in Intel's paper "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction" (2009), in the bit-reflected form that zlib's
// CRC takes. A 128-bit lane of the message is moved forward by D bits by multiplying its two
// halves with x^(D+32) and x^(D-32) modulo P and adding the products to the lane D bits on;
// sixteen lanes (eight 256-bit registers, 256 bytes) go at once, then fold into one, which is
// reduced to 32 bits by Barrett's method.
constexpr std::uint64_t kPolynomial = 0x104C11DB7;  // P, with its x^32 term

constexpr std::uint64_t reflected(std::uint64_t value, int bits) {
  std::uint64_t result = 0;
  for (int k = 0; k < bits; ++k) {
    result |= ((value >> k) & 1U) << (bits - 1 - k);
  }
  return result;
}

// x^n mod P, bit-reflected and shifted as the folding multiplies want it.
constexpr std::uint64_t foldConstant(int n) {
  std::uint64_t remainder = 1;
  for (int k = 0; k < n; ++k) {
    remainder <<= 1;
    if ((remainder >> 32) != 0) {
      remainder ^= kPolynomial;
    }
  }
  return reflected(remainder, 32) << 1;
}

// x^64 divided by P (the quotient), bit-reflected: Barrett's constant.
constexpr std::uint64_t barrettConstant() {
  // Long division; `window` holds the dividend's bits bit - 32 to bit.
  std::uint64_t quotient = 0;
  std::uint64_t window = std::uint64_t{1} << 32;  // x^64: bit 64 at the window's top
  for (int bit = 64; bit >= 32; --bit) {
    if (((window >> 32) & 1U) != 0) {
      window ^= kPolynomial;
      quotient |= std::uint64_t{1} << (bit - 32);
    }
    window <<= 1;
  }
  return reflected(quotient, 33);
}

// The constants of the paper and of zlib's own folding code, as a check on the ones above.
static_assert(foldConstant(544) == 0x154442BD4 && foldConstant(480) == 0x1C6E41596);
static_assert(foldConstant(160) == 0x1751997D0 && foldConstant(96) == 0x0CCAA009E);
static_assert(foldConstant(64) == 0x163CD6124 && barrettConstant() == 0x1F7011641);
static_assert(reflected(kPolynomial, 33) == 0x1DB710641);

constexpr auto kFold2048 = std::array{foldConstant(2048 + 32), foldConstant(2048 - 32)};
constexpr auto kFold1024 = std::array{foldConstant(1024 + 32), foldConstant(1024 - 32)};
constexpr auto kFold512 = std::array{foldConstant(512 + 32), foldConstant(512 - 32)};
constexpr auto kFold128 = std::array{foldConstant(128 + 32), foldConstant(128 - 32)};

__attribute__((target("avx2"))) inline __m256i load256(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline __m256i broadcast(const std::array<std::uint64_t, 2>& fold) {
  return _mm256_set_epi64x(static_cast<long long>(fold[1]), static_cast<long long>(fold[0]),
                           static_cast<long long>(fold[1]), static_cast<long long>(fold[0]));
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) inline __m256i fold256(__m256i lanes,
                                                                                __m256i constants,
                                                                                __m256i next) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes, constants, 0x00),
                                           _mm256_clmulepi64_epi128(lanes, constants, 0x11)),
                          next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold128(__m128i lane, __m128i constants,
                                                                __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00),
                                     _mm_clmulepi64_si128(lane, constants, 0x11)),
                       next);
}

// The CRC register (not inverted) after `count` bytes, a multiple of 16 and at least 256, from
// `crc`.
__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) std::uint32_t foldedCrc(
    const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
  const __m256i by2048 = broadcast(kFold2048);
  const __m256i by1024 = broadcast(kFold1024);
  __m256i lanes[8];
  for (int k = 0; k < 8; ++k) {
    lanes[k] = load256(bytes + 32 * k);
  }
  lanes[0] =
      _mm256_xor_si256(lanes[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
  bytes += 256;
  count -= 256;
  for (; count >= 256; bytes += 256, count -= 256) {
    for (int k = 0; k < 8; ++k) {
      lanes[k] = fold256(lanes[k], by2048, load256(bytes + 32 * k));
    }
  }
  // Eight registers into four, 1024 bits on.
  __m256i four[4];
  for (int k = 0; k < 4; ++k) {
    four[k] = fold256(lanes[k], by1024, lanes[k + 4]);
  }
  for (; count >= 128; bytes += 128, count -= 128) {
    for (int k = 0; k < 4; ++k) {
      four[k] = fold256(four[k], by1024, load256(bytes + 32 * k));
    }
  }
  // Eight 128-bit lanes in message order into four, 512 bits on, then into one.
  __m128i lane[8];
  for (int k = 0; k < 4; ++k) {
    lane[2 * k] = _mm256_castsi256_si128(four[k]);
    lane[2 * k + 1] = _mm256_extracti128_si256(four[k], 1);
  }
  const __m128i by512 =
      _mm_set_epi64x(static_cast<long long>(kFold512[1]), static_cast<long long>(kFold512[0]));
  const __m128i by128 =
      _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
  for (int k = 0; k < 4; ++k) {
    lane[k + 4] = fold128(lane[k], by512, lane[k + 4]);
  }
  __m128i one = lane[4];
  for (int k = 5; k < 8; ++k) {
    one = fold128(one, by128, lane[k]);
  }
  for (; count >= 16; bytes += 16, count -= 16) {
    one = fold128(one, by128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
  }
  // 128 bits to 64, to 32 (Barrett).
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x = _mm_xor_si128(_mm_srli_si128(one, 8), _mm_clmulepi64_si128(one, by128, 0x10));
  const __m128i by64 = _mm_set_epi64x(0, static_cast<long long>(foldConstant(64)));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), by64, 0x00),
                    _mm_srli_si128(x, 4));
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(barrettConstant()),
                                         static_cast<long long>(reflected(kPolynomial, 33)));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}
#endif

std::uint32_t zlibCrc32(const std::uint8_t* bytes, std::size_t count) {
#if TANGLEBURR_HAVE_ZLIB
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB at a time.
  constexpr std::size_t kLargestPiece = 1U << 30;
  while (count > 0) {
    const std::size_t piece = count < kLargestPiece ? count : kLargestPiece;
    crc = ::crc32(crc, bytes, static_cast<uInt>(piece));
    bytes += piece;
    count -= piece;
  }
  return static_cast<std::uint32_t>(crc);
#else
  return portableCrc32(bytes, count);
#endif
}

}  // namespace

std::uint32_t portableCrc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
  const Tables& tables = crcTables();
  crc = ~crc;
  while (count >= 8) {
    // The bytes are put together by hand, so the order of memory does not matter.
    const std::uint32_t low = crc ^ (std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    crc = tables[7][low & 0xFFU] ^ tables[6][(low >> 8) & 0xFFU] ^ tables[5][(low >> 16) & 0xFFU] ^
          tables[4][low >> 24] ^ tables[3][bytes[4]] ^ tables[2][bytes[5]] ^ tables[1][bytes[6]] ^
          tables[0][bytes[7]];
    bytes += 8;
    count -= 8;
  }
  for (; count > 0; --count, ++bytes) {
    crc = (crc >> 8) ^ tables[0][(crc ^ *bytes) & 0xFFU];
  }
  return ~crc;
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count) {
  switch (services::kernels().crc) {
    case services::Crc::folded:
#if TANGLEBURR_X86_KERNELS
      // The screen in about 2.6 us here.
      if (count >= 256) {
        const std::size_t folded = count & ~std::size_t{15};
        const std::uint32_t crc = ~foldedCrc(bytes, folded, 0xFFFFFFFFU);
        return portableCrc32(bytes + folded, count - folded, crc);
      }
#endif
      return portableCrc32(bytes, count);
    case services::Crc::libdeflate:
#if TANGLEBURR_HAVE_LIBDEFLATE
      // Folded with carry-less multiplies where the processor has them: the screen's 64000
      // bytes in a few microseconds.
      return libdeflate_crc32(0, bytes, count);
#else
      return zlibCrc32(bytes, count);
#endif
    case services::Crc::zlib:
      return zlibCrc32(bytes, count);
    case services::Crc::portable:
      break;
  }
  return portableCrc32(bytes, count);
}

bool crcBuilt(services::Crc crc) {
  switch (crc) {
    case services::Crc::folded:
      return TANGLEBURR_X86_KERNELS != 0;
    case services::Crc::libdeflate:
      return TANGLEBURR_HAVE_LIBDEFLATE != 0;
    case services::Crc::zlib:
      return TANGLEBURR_HAVE_ZLIB != 0;
    case services::Crc::portable:
      break;
  }
  return true;
}

}  // namespace tangleburr::records
