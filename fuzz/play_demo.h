#pragma once
// Plays arbitrary bytes as a demo, the way the fuzzer and its regression runner both do.

#include <cstdint>
#include <string_view>

namespace tangleburr::fuzz {

// The most ticks one input may play: a demo's end is brought forward to it.
inline constexpr std::uint32_t kTickBound = 5000;

struct PlayResult {
  bool parsed = false;
  std::uint32_t ticks = 0;
  int games = 0;
};

// Parses `bytes` as a demo; when they parse, checks that the demo reads back the same from its
// own written form, then plays it headless to its end (at most kTickBound ticks), checking the
// state after every tick. A broken check, or a run that ends other than with status 0, throws
// std::logic_error; a demo that does not parse is no failure.
PlayResult playDemoBytes(std::string_view bytes);

}  // namespace tangleburr::fuzz
