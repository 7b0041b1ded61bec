#pragma once
// The calm picture: what a host shows in place of the screen when the player asks for calm
// colours. Each pixel keeps the colour it had for as long as it stays lit: a pixel that changes
// from one colour that is not black to another keeps the first, and only going black (or being
// black before) lets it take a new one. So the snake, whose points take a new random colour every
// tick, shows steady colours instead of flickering. Only the picture shown is held: the game's
// screen, and so its trace and screenshot, are untouched. Needs no display.

#include <array>
#include <cstdint>

#include "services/host.h"

namespace tangleburr::hosts {

class CalmPicture {
 public:
  // Brings the held picture up to date with the screen, whose colours `palette` gives, and
  // returns it: 64000 colour indices, as the screen's. Called for each picture presented, not
  // for each tick: a pixel that goes black and is lit again between two presented pictures was
  // never seen black, and keeps its colour (per tick it would change colour unseen, a flicker of
  // its own, and cost a pass over the screen each tick at a pace far above the refresh).
  const std::uint8_t* update(const std::uint8_t* screen, const services::Rgb6* palette);
  // Forgets what was held: the next update takes the screen as it is.
  void reset() { valid_ = false; }

 private:
  std::array<std::uint8_t, services::kScreenBytes> shown_{};
  bool valid_ = false;
};

}  // namespace tangleburr::hosts
