/*
 * Turns a demo's text into a web link's fragment and back. Writing deflates the text piece by
 * piece into one buffer, then puts the mark and the URL-safe base64 of that buffer together.
 * Reading runs the same steps backwards: cut the data out of the link, decode the base64, inflate,
 * and hand each inflated piece to a parser or a string. Both directions must agree on the alphabet
 * and on raw DEFLATE. What cannot be read ends in a DemoError that says why.
 */
#include "records/run_link.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "records/shown_name.h"

namespace tangleburr::records {
namespace {

constexpr std::string_view kLinkName = "the run link";
// A character's position is the 6-bit value it stands for, in both directions: "A" is 0, "-" is
// 62, "_" is 63. Reordering it would make existing links unreadable.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

[[noreturn]] void refuse(const std::string& problem) {
  throw DemoError(std::string(kLinkName) + ": " + problem);
}

std::string base64Url(const std::string& bytes) {
  std::string text;
  // The exact length without padding: 1 byte gives 2 characters, 2 give 3, 3 give 4.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Each byte goes through uint8_t first: where char is signed, one of 0x80 or more would
    // otherwise spread its sign over the group's higher bits.
    const std::uint32_t group = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16 |
                                std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
    for (const int shift : {18, 12, 6, 0}) {
      text += kAlphabet[(group >> shift) & 63U];
    }
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    // The one or two bytes left over are filled up with zero bits and get no "=". The single byte
    // 0x4D makes the group 0x4D0000, whose top two sixes are 19 and 16: "TQ".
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

// The character that begins at `at` as a message shows it: quoted when it is a printable one
// (ASCII or whole UTF-8), otherwise by its byte's value.
std::string characterShown(std::string_view text, std::size_t at) {
  const auto byte = static_cast<std::uint8_t>(text[at]);
  if (byte == ' ') {
    return "a space";
  }
  if (byte > ' ' && byte < 0x7F) {
    return "\"" + std::string(1, static_cast<char>(byte)) + "\"";
  }
  // A UTF-8 sequence of two to four bytes, shortest form, no surrogates, at most U+10FFFF.
  const std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                            : 0;
  if (length > 0 && at + length <= text.size()) {
    // The mask strips the length marker from the lead byte. For C3 A9 it leaves 3, and the second
    // byte's 0x29 makes that 0xE9.
    std::uint32_t code = byte & (0x7FU >> length);
    bool whole = true;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<std::uint8_t>(text[at + i]);
      whole = whole && (next & 0xC0U) == 0x80U;
      code = code << 6 | (next & 0x3FU);
    }
    // The lead byte alone does not rule out overlong forms that begin with E0 or F0, so the
    // decoded value is held against the least that its length may carry.
    const std::uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (whole && code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      return "\"" + std::string(text.substr(at, length)) + "\"";
    }
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("the byte 0x") + kHex[byte >> 4] + kHex[byte & 15U];
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  // Not a hex digit, which linkData() tells by the sign.
  return -1;
}

// The link's data: the text after "#run=" up to the end or an "&", its %XX escapes decoded (a
// browser writes some characters of a fragment so). The fragment is everything from the first
// "#", as in any web address, and a page reads a run only from one that begins "#run=".
std::string linkData(std::string_view link) {
  const std::size_t mark = link.find(kRunLinkMark);
  if (mark == std::string_view::npos) {
    refuse("it holds no #run=");
  }
  if (link.find('#') != mark) {
    refuse("its fragment does not begin with #run=");
  }
  std::string_view rest = link.substr(mark + kRunLinkMark.size());
  rest = rest.substr(0, rest.find('&'));
  std::string data;
  data.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A "%" without two hex digits after it stays as it is, and fromBase64Url() then refuses it by
    // name. "%2D" becomes 2 * 16 + 13 = 45, a "-".
    if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
        hexValue(rest[i + 2]) >= 0) {
      data += static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
      i += 2;
    } else {
      data += rest[i];
    }
  }
  return data;
}

// Checks the whole text before it decodes any of it, so the loop at the end can look up each
// character without meeting a -1.
std::string fromBase64Url(std::string_view text) {
  std::array<int, 256> values{};
  values.fill(-1);
  for (int v = 0; v < 64; ++v) {
    values[static_cast<unsigned char>(kAlphabet[v])] = v;
  }
  if (text.empty()) {
    refuse("it holds nothing after #run=");
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (values[static_cast<unsigned char>(text[i])] >= 0) {
      continue;
    }
    if (text[i] == '=' && text.find_first_not_of('=', i) == std::string_view::npos) {
      refuse("it ends in = padding, which a run link leaves out");
    }
    refuse("it holds " + characterShown(text, i) + ", which URL-safe base64 does not use");
  }
  // Four characters carry three bytes; two or three left over carry one or two bytes, but a single
  // one has only 6 bits.
  if (text.size() % 4 == 1) {
    refuse("its text ends in the middle of a byte");
  }
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    // Old bits run off the top of the unsigned group harmlessly: only the lowest `bits` of it,
    // fewer than 14, are still to be used.
    group = (group << 6) | static_cast<std::uint32_t>(values[static_cast<unsigned char>(c)]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFFU);
    }
  }
  return bytes;
}

// Inflates the raw DEFLATE data, handing the text on a piece at a time.
void inflateRaw(const std::string& compressed, const std::function<void(std::string_view)>& piece) {
  z_stream stream{};
  // Negative window bits mean raw DEFLATE, with no zlib header or checksum; the writer's
  // deflateInit2 uses the same -15.
  if (inflateInit2(&stream, -15) != Z_OK) {
    refuse("the inflater cannot be set up");
  }
  // Frees the inflater on every way out, including a throw from refuse() or from `piece`.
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
    // Handed on before the result is looked at, since the call that returns Z_STREAM_END may also
    // have made the last of the text. The view points into `out`, so `piece` must use or copy it
    // before it returns.
    const std::size_t made = out.size() - stream.avail_out;
    if (made > 0) {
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

// zlib's internal state points back to its z_stream, so this must keep its address from
// deflateInit2 to deflateEnd; on the heap it does.
struct RunLinkWriter::Stream {
  z_stream z{};
};

RunLinkWriter::RunLinkWriter() : stream_(std::make_unique<Stream>()) {
  if (deflateInit2(&stream_->z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw DemoError("the run link: the compressor cannot be set up");
  }
}

RunLinkWriter::~RunLinkWriter() { deflateEnd(&stream_->z); }

// Runs the compressor until it has taken all of `text`; with `last`, until the stream is closed as
// well.
void RunLinkWriter::compress(std::string_view text, bool last) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  std::array<char, 16384> out{};
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) {
      throw DemoError("the run link: the demo could not be compressed");
    }
    compressed_.append(out.data(), out.size() - z.avail_out);
    // A full output buffer may mean that more is waiting, so without `last` the loop goes round
    // again even when the input is used up. If nothing was waiting, that extra round yields
    // Z_BUF_ERROR and an empty buffer, which ends the loop and is no failure.
    if (last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) {
      return;
    }
  }
}

void RunLinkWriter::feed(std::string_view text) { compress(text, false); }

// Closes the stream, so it comes after the last feed(): a later one would throw, as deflate takes
// no more input.
std::string RunLinkWriter::finish() {
  compress({}, true);
  return std::string(kRunLinkMark) + base64Url(compressed_);
}

std::string encodeRunLink(std::string_view demoText) {
  RunLinkWriter writer;
  writer.feed(demoText);
  return writer.finish();
}

// Looks for the mark only; a name that passes may still be refused when it is read.
bool isRunLink(std::string_view name) { return name.find(kRunLinkMark) != std::string_view::npos; }

// Gives the message for an address that already has a "#", or nothing when it has none. With a run
// appended, the first "#" would not be the run's, and linkData() would refuse the link.
std::optional<std::string> runLinkAddressProblem(std::string_view address) {
  const std::size_t hash = address.find('#');
  if (hash == std::string_view::npos) {
    return std::nullopt;
  }
  return "the address " + shownName(std::string(address)) + " has a fragment of its own (" +
         shownName(std::string(address.substr(hash))) +
         "): a run link's fragment is the run, so give the address without it";
}

Demo readRunLink(std::string_view link) {
  DemoParser parser{std::string(kLinkName)};
  inflateRaw(fromBase64Url(linkData(link)),
             [&parser](std::string_view text) { parser.feed(text); });
  return parser.finish();
}

// `most` can lower the limit but not raise it above kLargestDemo. The size is checked before each
// piece is added, so a small link that inflates to a huge text is stopped early; a text of exactly
// `most` bytes passes.
std::string runLinkText(std::string_view link, std::size_t most) {
  most = std::min(most, kLargestDemo);
  std::string text;
  inflateRaw(fromBase64Url(linkData(link)), [&text, most](std::string_view piece) {
    if (text.size() + piece.size() > most) {
      refuse("the demo goes on past " + std::to_string(most) +
             " bytes, the most that a demo may hold");
    }
    text += piece;
  });
  return text;
}

}  // namespace tangleburr::records
