#pragma once
// The words of the lines of the settings and the best scores, as those files separate them.

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace tangleburr::hosts {

// The runs of characters between spaces and tabs in `line`, in order.
inline std::vector<std::string_view> lineFields(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const auto end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// The fields of each line of `text` that holds an entry, in order: blank lines and comments
// (a first field that begins with '#') are left out.
inline std::vector<std::vector<std::string_view>> entryFields(std::string_view text) {
  std::vector<std::vector<std::string_view>> entries;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    auto words = lineFields(line);
    if (!words.empty() && words.front().front() != '#') {
      entries.push_back(std::move(words));
    }
  }
  return entries;
}

}  // namespace tangleburr::hosts
