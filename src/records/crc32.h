#pragma once
// CRC-32 as zlib and PNG define it: the reflected polynomial 0xEDB88320, the register started at
// all ones and inverted at the end.

#include <cstddef>
#include <cstdint>

namespace tangleburr::records {

// libdeflate's crc32 where the build has it, else zlib's, else portableCrc32; the same value each
// way.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count);

// The same CRC without any library, table-driven eight bytes at a time. `crc` continues an earlier
// CRC of the bytes before these (0 to start).
std::uint32_t portableCrc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);

}  // namespace tangleburr::records
