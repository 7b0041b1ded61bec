#pragma once
// The input strip: under the viewer's timeline, the run's keys tick by tick, the bytes that
// reached the latch before each tick's latch read (a demo's `key T B` lines for tick T), read
// as key events of set 1: the arrows as their glyphs, Escape as "Esc", other keys by a short
// name, a press bright and a release dim. It scrolls with the tick shown, which lies in its
// middle; a click on a tick's cell goes to that tick. Drawn into the viewer's band, never into
// the game's screen.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/demo.h"
#include "viewer/viewer.h"

namespace tangleburr::hosts {

// One key event of a tick, as the strip shows it.
struct StripKey {
  enum class Kind { press, release, escape };
  std::string label;  // UTF-8: "↑", "Esc", "A", "Spc"
  Kind kind = Kind::press;
  bool operator==(const StripKey&) const = default;
};

// The key events of the bytes delivered before tick `tick`'s latch read, in their order. A
// prefix byte delivered at the end of the tick before counts for the code it comes with.
std::vector<StripKey> stripKeysAt(const records::Demo& demo, std::uint32_t tick);

// The keys of ticks `first` to `first + count - 1` as text for the page's strip: a line for each
// tick with keys, "TICK KIND:LABEL KIND:LABEL..." with KIND p (press), r (release) or e (Escape's
// press), LF after each.
std::string stripKeysText(const records::Demo& demo, std::uint32_t first, std::uint32_t count);

// The strip's height in the band at text scale `scale`.
int inputStripHeight(int scale);

// Draws the strip into `band` from row `top`, across the bar's columns, for the tick `shown` of
// a run of `length` ticks; keeps its place in the band for inputStripTick.
void drawInputStrip(const records::Demo& demo, std::uint32_t shown, std::uint32_t length,
                    ViewerBand& band, int top, int scale);

// The tick whose cell lies at (x, y) in the band's pixels, if one does.
std::optional<std::uint32_t> inputStripTick(const ViewerBand& band, int x, int y);

}  // namespace tangleburr::hosts
