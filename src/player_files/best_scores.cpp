/*
 * Turns the branches and best scores files into entries and back, and finds the place a new score
 * takes. Each entry is one line of words, its kind first. Parsing is all or nothing: one bad line,
 * or one entry more than the limit, refuses the whole text. What the format functions write has to
 * pass the checks of the matching parser, so the two change together.
 */
#include "player_files/best_scores.h"

#include <charconv>
#include <cstdio>

#include "player_files/line_fields.h"
#include "records/crc32.h"

namespace tangleburr::hosts {
namespace {

// Only the shape is checked, four digits, two and two between dashes: "2024-13-40" passes.
bool isDate(std::string_view word) {
  if (word.size() != 10 || word[4] != '-' || word[7] != '-') {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i != 4 && i != 7 && (word[i] < '0' || word[i] > '9')) {
      return false;
    }
  }
  return true;
}

// A demo's name: a plain file name of the folder, never a path or a hidden file.
bool isDemoName(std::string_view word) {
  // ends_with comes before front(), so an empty word is refused before its first character is
  // read.
  if (word.size() > 64 || !word.ends_with(".demo") || word.front() == '.') {
    return false;
  }
  for (const char c : word) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// The form runOf gives: eight hexadecimal digits, lower case only.
bool isRunName(std::string_view word) {
  return word.size() == 8 && word.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <typename Number>
bool wholeNumber(std::string_view word, Number& value) {
  // The whole word must be used up: "12x" stops at the x and is refused, though `value` is 12 by
  // then. A number too large for the type is refused as well.
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc{} && end == word.data() + word.size() && !word.empty() &&
         word.front() != '-' && word.front() != '+';
}

}  // namespace

std::string runOf(std::string_view demoText) {
  const std::uint32_t crc =
      records::crc32(reinterpret_cast<const std::uint8_t*>(demoText.data()), demoText.size());
  char name[12];
  // Padded with zeros to the eight digits isRunName asks for: 0x1a2b becomes "00001a2b".
  std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(crc));
  return name;
}

std::optional<std::vector<Branch>> parseBranches(std::string_view text) {
  if (text.size() > kLargestBranchesFile) {
    return std::nullopt;
  }
  std::vector<Branch> branches;
  for (const auto& words : entryFields(text)) {
    Branch entry;
    // The word count is tested first, since the tests after it index up to words[5].
    if (words.size() != 6 || words[0] != "branch" || !isRunName(words[1]) ||
        !wholeNumber(words[2], entry.tick) || !wholeNumber(words[3], entry.score) ||
        !isDate(words[4]) || !isDemoName(words[5]) || branches.size() == kBranchesKept) {
      return std::nullopt;
    }
    entry.run = words[1];
    entry.date = words[4];
    entry.demo = words[5];
    branches.push_back(std::move(entry));
  }
  return branches;
}

std::string formatBranches(const std::vector<Branch>& branches) {
  std::string text =
      "# TANGLEBURR's branches: runs taken over from a watched run; each is the demo named.\n";
  for (const Branch& entry : branches) {
    text += "branch " + entry.run + " " + std::to_string(entry.tick) + " " +
            std::to_string(entry.score) + " " + entry.date + " " + entry.demo + "\n";
  }
  return text;
}

std::optional<std::vector<BestScore>> parseBestScores(std::string_view text) {
  if (text.size() > kLargestBestScoresFile) {
    return std::nullopt;
  }
  std::vector<BestScore> best;
  for (const auto& words : entryFields(text)) {
    BestScore entry;
    // A line without exactly four words gets a made-up error, which stops the condition below
    // before it reaches words[1].
    const auto [end, error] =
        words.size() == 4
            ? std::from_chars(words[1].data(), words[1].data() + words[1].size(), entry.score)
            : std::from_chars_result{nullptr, std::errc::invalid_argument};
    // Scores may repeat but not rise: 500, 500, 300 is taken, 300 before 500 is refused.
    if (words.front() != "best" || error != std::errc{} ||
        end != words[1].data() + words[1].size() || entry.score <= 0 || !isDate(words[2]) ||
        !isDemoName(words[3]) || best.size() == kBestScoresKept ||
        (!best.empty() && best.back().score < entry.score)) {
      return std::nullopt;
    }
    entry.date = words[2];
    entry.demo = words[3];
    best.push_back(std::move(entry));
  }
  return best;
}

// Entries are written in the order given, so `best` must already be highest first or
// parseBestScores will refuse the file.
std::string formatBestScores(const std::vector<BestScore>& best) {
  std::string text =
      "# TANGLEBURR's best scores, highest first; each game's run is the demo named beside it.\n";
  for (const BestScore& entry : best) {
    text += "best " + std::to_string(entry.score) + " " + entry.date + " " + entry.demo + "\n";
  }
  return text;
}

std::optional<std::size_t> bestPlace(const std::vector<BestScore>& best, int score) {
  if (score <= 0) {
    return std::nullopt;
  }
  std::size_t place = 0;
  // An equal score already listed stays ahead: with 900, 700, 400, a new 700 gets place 2, counted
  // from 0.
  while (place < best.size() && best[place].score >= score) {
    ++place;
  }
  if (place >= kBestScoresKept) {
    return std::nullopt;
  }
  return place;
}

}  // namespace tangleburr::hosts
