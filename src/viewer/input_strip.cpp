/*
 * Turns a demo's recorded keyboard bytes into short key labels for each tick, as lines of text or
 * as a row of cells drawn into the viewer's band. Both outputs go through stripKeysAt, which
 * decodes one tick's bytes with a new SetOneReader. Ticks are found by binary search, so
 * demo.events has to be in tick order. drawInputStrip also stores the layout it chose in
 * band.strip, and inputStripTick turns a point back into a tick from that, so the drawing has to
 * come first.
 */
#include "viewer/input_strip.h"

#include <algorithm>

#include "live_host/set_one_keys.h"
#include "picture/overlay.h"

namespace tangleburr::hosts {
namespace {

constexpr std::uint8_t kEscape = setOneKeyOf("Escape").code;
constexpr std::uint8_t kUp = setOneKeyOf("ArrowUp").code;
constexpr std::uint8_t kDown = setOneKeyOf("ArrowDown").code;
constexpr std::uint8_t kLeft = setOneKeyOf("ArrowLeft").code;
constexpr std::uint8_t kRight = setOneKeyOf("ArrowRight").code;

// Colours of the strip, 0xAARRGGBB as the band's.
constexpr std::uint32_t kCell = 0xFF262626U;
constexpr std::uint32_t kCellPlayed = 0xFF3C3C3CU;
constexpr std::uint32_t kTenthMark = 0xFF808080U;
constexpr std::uint32_t kShown = 0xFFFFD040U;
constexpr std::uint32_t kPress = 0xFFFFFFFFU;
constexpr std::uint32_t kRelease = 0xFF9A9A9AU;  // 4.6:1 on kCellPlayed
constexpr std::uint32_t kEscapeColour = 0xFFFF8080U;
// The cut of long key names, the width of a cell and the overflow sign all follow this count.
constexpr std::size_t kCellCharacters = 3;

// A key's short name: the glyph of an arrow (the keypad's 8, 4, 6 and 2 send the same codes),
// the letter or digit of a letter or digit key, else the start of its name.
std::string labelOf(std::uint8_t code, bool extended) {
  if (code == kUp) {
    return "\u2191";
  }
  if (code == kDown) {
    return "\u2193";
  }
  if (code == kLeft) {
    return "\u2190";
  }
  if (code == kRight) {
    return "\u2192";
  }
  if (code == kEscape) {
    return "Esc";
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.key.code != code || key.key.extended != extended) {
      continue;
    }
    const std::string_view name = key.name;
    for (const std::string_view prefix : {"Key", "Digit"}) {
      // The length test lets through just one character after the prefix: "KeyA" gives "A" and
      // "Digit5" gives "5", while a longer name goes on to the cut below.
      if (name.starts_with(prefix) && name.size() == prefix.size() + 1) {
        return std::string(name.substr(prefix.size()));
      }
    }
    if (name == "Space") {
      return "Spc";
    }
    return std::string(name.substr(0, kCellCharacters));
  }
  // A code without a name shows as its decimal number, at most three digits, which still fits a
  // cell.
  return std::to_string(code);
}

struct Range {
  std::vector<records::DemoEvent>::const_iterator first;
  std::vector<records::DemoEvent>::const_iterator end;
};

// The events of one tick as a half-open range; for a tick without events it is empty, and first is
// then where such events would stand.
Range eventsAt(const records::Demo& demo, std::uint32_t tick) {
  const auto byTick = [](const records::DemoEvent& event, std::uint32_t t) {
    return event.tick < t;
  };
  const auto first = std::lower_bound(demo.events.begin(), demo.events.end(), tick, byTick);
  auto end = first;
  while (end != demo.events.end() && end->tick == tick) {
    ++end;
  }
  return {first, end};
}

void fill(ViewerBand& band, int left, int top, int right, int bottom, std::uint32_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, band.width);
  bottom = std::min(bottom, band.height);
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row =
        band.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(band.width);
    // When clipping leaves right below left, the larger of the two makes the range empty instead
    // of running backwards.
    std::fill(row + left, row + std::max(left, right), colour);
  }
}

}  // namespace

std::vector<StripKey> stripKeysAt(const records::Demo& demo, std::uint32_t tick) {
  const Range range = eventsAt(demo, tick);
  SetOneReader reader;
  if (range.first != demo.events.begin() && std::prev(range.first)->byte == kExtendedPrefix) {
    reader.feed(kExtendedPrefix);  // the code this tick brings completes it
  }
  std::vector<StripKey> keys;
  for (auto event = range.first; event != range.end; ++event) {
    const auto key = reader.feed(event->byte);
    // The reader gives nothing while a code is still incomplete, so a tick that brings just the
    // prefix byte adds no label.
    if (!key) {
      continue;
    }
    if (key->pause) {
      keys.push_back({"Pau", StripKey::Kind::press});
      continue;
    }
    const bool escape = key->code == kEscape && !key->extended;
    // Release is tested first, so letting go of Escape counts as a release and its press alone
    // gets the escape kind.
    keys.push_back({labelOf(key->code, key->extended), !key->press ? StripKey::Kind::release
                                                       : escape    ? StripKey::Kind::escape
                                                                   : StripKey::Kind::press});
  }
  return keys;
}

// One line for each tick that completes a key, such as "12 p:A r:B"; other ticks leave no line.
std::string stripKeysText(const records::Demo& demo, std::uint32_t first, std::uint32_t count) {
  std::string text;
  const auto firstEvent = std::lower_bound(
      demo.events.begin(), demo.events.end(), first,
      [](const records::DemoEvent& event, std::uint32_t t) { return event.tick < t; });
  // In 64 bits, so that a first tick near the top of the 32-bit range plus count can't wrap to a
  // small end.
  const std::uint64_t end = std::uint64_t{first} + count;
  for (auto event = firstEvent; event != demo.events.end() && event->tick < end;) {
    const std::uint32_t tick = event->tick;
    const std::vector<StripKey> keys = stripKeysAt(demo, tick);
    if (!keys.empty()) {
      text += std::to_string(tick);
      for (const StripKey& key : keys) {
        text += key.kind == StripKey::Kind::release  ? " r:"
                : key.kind == StripKey::Kind::escape ? " e:"
                                                     : " p:";
        text += key.label;
      }
      text += '\n';
    }
    // stripKeysAt has read the whole tick already, so all its events are passed over here; this is
    // also the loop's one step forward.
    while (event != demo.events.end() && event->tick == tick) {
      ++event;
    }
  }
  return text;
}

int inputStripHeight(int scale) { return 13 * scale; }

void drawInputStrip(const records::Demo& demo, std::uint32_t shown, std::uint32_t length,
                    ViewerBand& band, int top, int scale) {
  const int s = scale;
  ViewerBand::Strip& strip = band.strip;
  strip.left = band.barLeft;
  strip.right = band.barRight;
  strip.top = top;
  // The last s rows of the height stay free for the lower edge of the shown tick's frame: at scale
  // 2 with top 100, the cells end at 124 and the frame at 126.
  strip.bottom = top + inputStripHeight(s) - s;
  // Three glyphs of 8 pixels, 2 before them and 1 as the gap to the next cell, all times the
  // scale: 54 at scale 2.
  strip.cellWidth = static_cast<int>(kCellCharacters) * 8 * s + 3 * s;
  const auto cells =
      static_cast<std::uint32_t>(std::max(1, (strip.right - strip.left) / strip.cellWidth));
  // The tick shown in the middle, the strip's ends at the run's ends.
  const std::uint32_t half = cells / 2;
  // With 11 cells, half is 5: tick 50 starts the strip at 45, tick 3 at 1. If the run has 52
  // ticks, 45 + 10 passes its end, so the start moves back to 42.
  std::uint32_t first = shown > half ? shown - half : 1;
  if (length >= cells && std::uint64_t{first} + cells - 1 > length) {
    first = length - cells + 1;
  }
  first = std::max<std::uint32_t>(first, 1);
  strip.firstTick = first;
  // A run of length 0 gives a last tick below the first, so no cell is drawn and inputStripTick
  // finds none.
  strip.lastTick =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(length, std::uint64_t{first} + cells - 1));
  for (std::uint32_t tick = first; tick <= strip.lastTick; ++tick) {
    const int left = strip.left + static_cast<int>(tick - first) * strip.cellWidth;
    const int right = left + strip.cellWidth - s;
    fill(band, left, strip.top, right, strip.bottom, tick <= shown ? kCellPlayed : kCell);
    if (tick == shown) {
      // The frame's sides lie in the gaps beside the cell, so filling the next cell doesn't paint
      // over it.
      fill(band, left - s, strip.top - s, right + s, strip.top, kShown);
      fill(band, left - s, strip.bottom, right + s, strip.bottom + s, kShown);
      fill(band, left - s, strip.top, left, strip.bottom, kShown);
      fill(band, right, strip.top, right + s, strip.bottom, kShown);
    }
    // Every tenth tick has a mark at its cell's foot, to count by.
    if (tick % 10 == 0) {
      fill(band, left, strip.bottom - s, right, strip.bottom, kTenthMark);
    }
    std::vector<std::uint8_t> glyphs;
    std::vector<std::uint32_t> colours;
    for (const StripKey& key : stripKeysAt(demo, tick)) {
      const std::uint32_t colour = key.kind == StripKey::Kind::release  ? kRelease
                                   : key.kind == StripKey::Kind::escape ? kEscapeColour
                                                                        : kPress;
      for (const std::uint8_t glyph : codePage437(key.label)) {
        glyphs.push_back(glyph);
        colours.push_back(colour);
      }
    }
    // Keys A, B, C and D in one tick show as "AB+". The colours keep their full length, as the
    // drawing loop counts by glyphs.
    if (glyphs.size() > kCellCharacters) {
      glyphs.resize(kCellCharacters);
      glyphs.back() = '+';
      colours[kCellCharacters - 1] = kPress;
    }
    const OverlayCanvas canvas{band.pixels.data(), static_cast<std::size_t>(band.width), band.width,
                               band.height};
    int x = left + 2 * s;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      // One glyph to a call, since keys in the same cell can differ in colour.
      drawText(canvas, x, strip.top + 2 * s, s, {glyphs[i]}, colours[i]);
      x += 8 * s;
    }
  }
}

std::optional<std::uint32_t> inputStripTick(const ViewerBand& band, int x, int y) {
  const ViewerBand::Strip& strip = band.strip;
  // A point left of the strip is turned away before the division, which rounds toward zero and
  // would put it in the first cell.
  if (y < strip.top || y >= strip.bottom || x < strip.left || strip.lastTick < strip.firstTick) {
    return std::nullopt;
  }
  // The gap after a cell counts as part of it: with cells 54 wide, offset 53 is still cell 0 and
  // 54 is cell 1.
  const auto cell = static_cast<std::uint32_t>((x - strip.left) / strip.cellWidth);
  const std::uint64_t tick = std::uint64_t{strip.firstTick} + cell;
  if (tick > strip.lastTick) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(tick);
}

}  // namespace tangleburr::hosts
