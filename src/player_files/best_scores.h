#pragma once
// The best scores kept between runs: the five highest game scores, highest first, each with the
// day it was made and the demo of its run up to that game's end, to watch again. The page keeps
// them in the browser's storage; the desktop program in a folder of the user's data, as a list
// beside the demos:
//
//     # TANGLEBURR's best scores, highest first; each game's run is the demo named beside it.
//     best 12 2026-12-25 best-20261225-231530.demo
//     best 7 2026-12-24 best-20261224-101112.demo
//
// Blank lines and lines starting with '#' are ignored; anything else makes the list count as
// corrupt (and it starts empty again). Needs no platform.
//
// Beside them, the branches: runs taken over from a watched run (play from here), each a whole
// demo of its own, listed with the run it came from (the CRC-32 of that run's demo text, as 8
// hex digits), the tick after which they part, the highest score after it and the day:
//
//     # TANGLEBURR's branches: runs taken over from a watched run; each is the demo named.
//     branch 1c291ca3 1234 7 2026-12-25 branch-20261225-231530.demo

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tangleburr::hosts {

struct BestScore {
  int score = 0;
  std::string date;  // YYYY-MM-DD
  std::string demo;  // the demo file's name, in the list's folder
  bool operator==(const BestScore&) const = default;
};

inline constexpr std::size_t kBestScoresKept = 5;
// A list is small: a longer file is not one of ours.
inline constexpr std::size_t kLargestBestScoresFile = 4096;

// The list in `text`; nothing when it is corrupt.
std::optional<std::vector<BestScore>> parseBestScores(std::string_view text);
std::string formatBestScores(const std::vector<BestScore>& best);

// Where a game's `score` goes among `best` (0 the highest), or nothing when it does not make the
// list: a score of 0, or no higher than the last of a full list. An equal score goes after the
// older ones.
std::optional<std::size_t> bestPlace(const std::vector<BestScore>& best, int score);

struct Branch {
  std::string run;         // the run it came from: runOf() its demo's text
  std::uint32_t tick = 0;  // the last tick that it shares with that run
  int score = 0;
  std::string date;  // YYYY-MM-DD
  std::string demo;  // its demo file's name, in the list's folder
  bool operator==(const Branch&) const = default;
};

// At most this many branches are kept: a new one past it is refused, none is dropped.
inline constexpr std::size_t kBranchesKept = 200;
inline constexpr std::size_t kLargestBranchesFile = std::size_t{64} << 10;

// The name of the run whose demo's text is `demoText`, as the branches list names it.
std::string runOf(std::string_view demoText);

// The list in `text`, oldest first; nothing when it is corrupt.
std::optional<std::vector<Branch>> parseBranches(std::string_view text);
std::string formatBranches(const std::vector<Branch>& branches);

}  // namespace tangleburr::hosts
