#include "records/crc32.h"

#include <array>

#if TANGLEBURR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace tangleburr::records {
namespace {

// tables[0] is the classic byte table; tables[k][b] is the CRC of byte b followed by k zero
// bytes, so that eight bytes can be folded in with eight independent look-ups.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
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

constexpr Tables kTables = makeTables();

}  // namespace

std::uint32_t portableCrc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc) {
  crc = ~crc;
  while (count >= 8) {
    // The bytes are put together by hand, so the order of memory does not matter.
    const std::uint32_t low = crc ^ (std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    crc = kTables[7][low & 0xFFU] ^ kTables[6][(low >> 8) & 0xFFU] ^
          kTables[5][(low >> 16) & 0xFFU] ^ kTables[4][low >> 24] ^ kTables[3][bytes[4]] ^
          kTables[2][bytes[5]] ^ kTables[1][bytes[6]] ^ kTables[0][bytes[7]];
    bytes += 8;
    count -= 8;
  }
  for (; count > 0; --count, ++bytes) {
    crc = (crc >> 8) ^ kTables[0][(crc ^ *bytes) & 0xFFU];
  }
  return ~crc;
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count) {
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

}  // namespace tangleburr::records
