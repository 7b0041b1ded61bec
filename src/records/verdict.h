#pragma once
// A verdict: what an exact replay of a run shows about it. Each game's score and length, the
// run's length, the CRC-32 of the last screen and of the whole trace (byte for byte as
// --trace writes it), and how the demo says the run was played (which a replay cannot check).

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/demo.h"

namespace tangleburr::records {

// The version of the game's rules that a verdict was reached by: the same demo gives the same
// verdict under every build of one rules version.
inline constexpr int kRulesVersion = 1;

struct Verdict {
  struct Game {
    int score = 0;
    std::uint32_t ticks = 0;  // the ticks the game ran (0 for one that ended in its title wait)
  };
  std::vector<Game> games;
  int best = 0;
  std::uint32_t ticks = 0;  // over the whole run
  std::uint32_t screenCrc = 0;
  std::uint32_t traceCrc = 0;
  float timeOfDay = 0;
  PlayedWith playedWith;
};

// How far one replay may go: an untrusted demo may hold two thousand million ticks.
struct VerdictLimits {
  std::uint32_t ticks = 10'000'000;  // about 46 hours of play at pace 60
  std::chrono::milliseconds time{30'000};
  // Asked every few thousand ticks whether to go on (a termination request says no).
  std::function<bool()> goOn;
};

// A replay that went past a limit: what() names it.
class VerdictLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replays `demo` headless to its end. Throws VerdictLimitError past a limit.
Verdict verifyRun(const Demo& demo, const VerdictLimits& limits = {});

// The verdict as one JSON object on one line (no newline at the end); `build` names the program
// that reached it.
std::string formatVerdict(const Verdict& verdict, std::string_view build);

// `text` as a JSON string, quotes included: quotes, backslashes and control characters escaped,
// everything else (UTF-8 too) as it is.
std::string jsonQuoted(std::string_view text);

}  // namespace tangleburr::records
