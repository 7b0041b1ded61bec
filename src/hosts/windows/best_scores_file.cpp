#include "hosts/common/best_scores_file.h"

namespace tangleburr::hosts {

// The Windows program keeps no best scores yet: nothing is read or written.
std::optional<std::string> bestScoresFolderPath() { return std::nullopt; }

std::vector<BestScore> readBestScores(const std::string& /*folder*/, const SettingsNote& /*note*/) {
  return {};
}

std::optional<std::size_t> recordBestScore(const std::string& /*folder*/, int /*score*/,
                                           const std::string& /*demoText*/,
                                           const SettingsNote& /*note*/) {
  return std::nullopt;
}

}  // namespace tangleburr::hosts
