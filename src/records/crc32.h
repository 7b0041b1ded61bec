#pragma once
// CRC-32 as zlib and PNG define it: the reflected polynomial 0xEDB88320, the register started at
// all ones and inverted at the end.

#include <cstddef>
#include <cstdint>

#include "services/kernels.h"

namespace tangleburr::records {

// The CRC that the kernel table in use names (services::Crc): the same value each way.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count);

// Whether the build has that CRC's own code (each falls back on the next plainer one without
// it: libdeflate's on zlib's, zlib's and the folded one on portableCrc32).
bool crcBuilt(services::Crc crc);

// The same CRC without any library, table-driven eight bytes at a time. `crc` continues an earlier
// CRC of the bytes before these (0 to start).
std::uint32_t portableCrc32(const std::uint8_t* bytes, std::size_t count, std::uint32_t crc = 0);

}  // namespace tangleburr::records
