#include "records/shown_name.h"

#include <cstdint>

namespace tangleburr::records {
namespace {

// Bidirectional controls (marks, embeddings, overrides, isolates), which reorder what a terminal
// shows after them: a name could pass for another.
bool isBidirectionalControl(std::uint32_t point) {
  return point == 0x061C || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

// The length of the valid UTF-8 sequence at the start of `text`, 0 when there is none; C1
// controls (U+0080 to U+009F), which a terminal may obey, and bidirectional controls count as
// invalid, so that they are shown escaped.
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return 0;
    }
    point = (point << 6) | (byte(i) & 0x3FU);
  }
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (overlong || surrogate || point > 0x10FFFF || (point >= 0x80 && point <= 0x9F) ||
      isBidirectionalControl(point)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string shownName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  // As it is when nothing in it needs an escape: a Windows path keeps its single backslashes.
  bool plain = name.empty() || name.front() != '"';
  for (std::size_t i = 0; plain && i < name.size();) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    const std::size_t length = byte >= 0x20 && byte < 0x7F ? 1 : utf8Length(name.substr(i));
    plain = length != 0;
    i += length;
  }
  if (plain) {
    return std::string(name);
  }
  std::string shown = "\"";
  shown.reserve(name.size() + 2);
  std::size_t i = 0;
  while (i < name.size()) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"') {
      shown += name[i++];
      continue;
    }
    if (byte >= 0x80) {
      if (const std::size_t length = utf8Length(name.substr(i)); length != 0) {
        shown += name.substr(i, length);
        i += length;
        continue;
      }
    }
    switch (byte) {
      case '\\':
        shown += "\\\\";
        break;
      case '"':
        shown += "\\\"";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      default:
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xFU];
        break;
    }
    ++i;
  }
  shown += '"';
  return shown;
}

}  // namespace tangleburr::records
