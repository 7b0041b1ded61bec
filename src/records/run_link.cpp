/*
 * Turns demo text into a link fragment and back. Encoding deflates the text in one call, then
 * spells the bytes in base64. Both readers share the reverse path: payload() cuts out the field,
 * fromBase64Url() restores the bytes, and inflateRaw() passes text on in pieces, to a DemoParser
 * or into a string. Bad input at any stage ends in a DemoError.
 */
#include "records/run_link.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <functional>

namespace tangleburr::records {
namespace {

constexpr std::string_view kLinkName = "the run link";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

[[noreturn]] void refuse(const std::string& problem) {
  throw DemoError(std::string(kLinkName) + ": " + problem);
}

std::string base64Url(const std::string& bytes) {
  std::string text;
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Each char goes through uint8_t first, so that a byte of 0x80 or more is not sign-extended
    // over its neighbours.
    const std::uint32_t group = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16 |
                                std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
    for (const int shift : {18, 12, 6, 0}) {
      text += kAlphabet[(group >> shift) & 63U];
    }
  }
  // One byte left makes two characters and two make three, the missing low bits being zero. The
  // single byte 0x4D splits into 010011 and 010000, 19 and 16, which gives "TQ".
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t group = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
    if (left == 2) {
      group |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
    }
    text += kAlphabet[(group >> 18) & 63U];
    text += kAlphabet[(group >> 12) & 63U];
    if (left == 2) {
      text += kAlphabet[(group >> 6) & 63U];
    }
  }
  return text;
}

std::string fromBase64Url(std::string_view text) {
  std::array<int, 256> values{};
  values.fill(-1);
  for (int v = 0; v < 64; ++v) {
    values[static_cast<unsigned char>(kAlphabet[v])] = v;
  }
  // A lone last character carries six bits, too few for a byte; remainders of 2 and 3 yield one
  // and two bytes.
  if (text.size() % 4 == 1) {
    refuse("its text ends in the middle of a byte");
  }
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = values[static_cast<unsigned char>(c)];
    if (value < 0) {
      refuse("it holds a character that URL-safe base64 does not use");
    }
    // Only the low `bits` bits are still unread, so older ones may shift out of the top. For "TQ",
    // group becomes 19 * 64 + 16 = 1232 with 12 bits; shifted right by 4 it gives 77, which is
    // 0x4D.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFFU);
    }
  }
  return bytes;
}

// The text after "#run=", up to the end or an "&".
std::string_view payload(std::string_view link) {
  const std::size_t mark = link.find(kRunLinkMark);
  if (mark == std::string_view::npos) {
    refuse("it holds no #run=");
  }
  std::string_view rest = link.substr(mark + kRunLinkMark.size());
  // With no "&", find returns npos and substr keeps the whole rest.
  return rest.substr(0, rest.find('&'));
}

// Inflates the raw DEFLATE data, handing the text on a piece at a time.
void inflateRaw(const std::string& compressed, const std::function<void(std::string_view)>& piece) {
  z_stream stream{};
  // Negative window bits tell zlib to expect raw data without a header or checksum; encodeRunLink
  // passes the same -15.
  if (inflateInit2(&stream, -15) != Z_OK) {
    refuse("the inflater cannot be set up");
  }
  // Frees the inflater on every way out, including exceptions thrown by refuse() or by the
  // callback.
  struct Ender {
    z_stream& s;
    ~Ender() { inflateEnd(&s); }
  } ender{stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::array<char, 16384> out{};
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = out.size() - stream.avail_out;
    if (made > 0) {
      // The view points into `out`, which the next round overwrites, so the callback must use or
      // copy the text before it returns.
      piece(std::string_view(out.data(), made));
    }
    if (result == Z_STREAM_END) {
      if (stream.avail_in != 0) {
        refuse("bytes follow the end of its DEFLATE data");
      }
      return;
    }
    if (result == Z_BUF_ERROR) {
      refuse("its DEFLATE data end too soon");  // no progress with all the input taken
    }
    if (result != Z_OK) {
      refuse("its text is not raw DEFLATE data");
    }
  }
}

}  // namespace

std::string encodeRunLink(std::string_view demoText) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw DemoError("the run link: the compressor cannot be set up");
  }
  // deflateBound gives the worst-case size, which lets a single deflate call with Z_FINISH
  // complete.
  std::string compressed(deflateBound(&stream, static_cast<uLong>(demoText.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(demoText.data()));
  stream.avail_in = static_cast<uInt>(demoText.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  // Tested after deflateEnd, so that throwing does not leak the compressor's state.
  if (result != Z_STREAM_END) {
    throw DemoError("the run link: the demo could not be compressed");
  }
  return std::string(kRunLinkMark) + base64Url(compressed);
}

bool isRunLink(std::string_view name) { return name.find(kRunLinkMark) != std::string_view::npos; }

Demo readRunLink(std::string_view link) {
  DemoParser parser{std::string(kLinkName)};
  // Pieces hold at most 16384 bytes and break anywhere, even within a line, so the parser gets the
  // text as a stream.
  inflateRaw(fromBase64Url(payload(link)), [&parser](std::string_view text) { parser.feed(text); });
  return parser.finish();
}

std::string runLinkText(std::string_view link) {
  std::string text;
  inflateRaw(fromBase64Url(payload(link)), [&text](std::string_view piece) {
    // Checked before appending, since a short link can inflate to a very long text; the string
    // never grows past kLargestDemo.
    if (text.size() + piece.size() > kLargestDemo) {
      refuse("it holds more than " + std::to_string(kLargestDemo) + " bytes");
    }
    text += piece;
  });
  return text;
}

}  // namespace tangleburr::records
