#include "hosts/common/best_scores.h"

#include <charconv>

#include "hosts/common/line_fields.h"

namespace tangleburr::hosts {
namespace {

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

}  // namespace

std::optional<std::vector<BestScore>> parseBestScores(std::string_view text) {
  if (text.size() > kLargestBestScoresFile) {
    return std::nullopt;
  }
  std::vector<BestScore> best;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    const auto words = lineFields(line);
    if (words.empty() || words.front().front() == '#') {
      continue;
    }
    BestScore entry;
    const auto [end, error] =
        words.size() == 4
            ? std::from_chars(words[1].data(), words[1].data() + words[1].size(), entry.score)
            : std::from_chars_result{nullptr, std::errc::invalid_argument};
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
  while (place < best.size() && best[place].score >= score) {
    ++place;
  }
  if (place >= kBestScoresKept) {
    return std::nullopt;
  }
  return place;
}

}  // namespace tangleburr::hosts
