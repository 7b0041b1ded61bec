#include "records/screenshot_png.h"

#include <zlib.h>

#include <vector>

#include "records/output_error.h"

namespace tangleburr::records {
namespace {

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

void appendChunk(std::string& out, const char type[5], const std::string& data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  appendBigEndian(out, static_cast<std::uint32_t>(
                           crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()),
                                 static_cast<uInt>(typed.size()))));
}

}  // namespace

std::string encodeScreenPng(const services::DisplayState& display) {
  using services::kScreenHeight;
  using services::kScreenWidth;
  std::string png = "\x89PNG\r\n\x1a\n";

  std::string header;
  appendBigEndian(header, kScreenWidth);
  appendBigEndian(header, kScreenHeight);
  header += std::string("\x08\x03\x00\x00\x00", 5);  // depth 8, indexed, deflate, no interlace
  appendChunk(png, "IHDR", header);

  std::string palette;
  for (const services::Rgb6& colour : display.palette) {
    palette += static_cast<char>(services::eightBitComponent(colour.red));
    palette += static_cast<char>(services::eightBitComponent(colour.green));
    palette += static_cast<char>(services::eightBitComponent(colour.blue));
  }
  appendChunk(png, "PLTE", palette);

  std::vector<Bytef> rows;
  rows.reserve(static_cast<std::size_t>((kScreenWidth + 1) * kScreenHeight));
  for (int y = 0; y < kScreenHeight; ++y) {
    rows.push_back(0);  // filter type None
    const auto* row = display.screenPixels.data() + y * kScreenWidth;
    rows.insert(rows.end(), row, row + kScreenWidth);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, rows.data(),
                static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw OutputError("cannot compress the screenshot");
  }
  packed.resize(packedSize);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace tangleburr::records
