#pragma once
// The words of one line of the settings or the best scores, as both files separate them.

#include <algorithm>
#include <string_view>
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

}  // namespace tangleburr::hosts
