#include "hosts/common/best_scores_file.h"

#include <ctime>

#include "hosts/common/small_files.h"
#include "records/output_error.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

constexpr const char* kListName = "best-scores";

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder + pathSeparator() + name;
}

}  // namespace

std::vector<BestScore> readBestScores(const std::string& folder, const SettingsNote& note) {
  const std::string path = inFolder(folder, kListName);
  const SmallFile file = readSmallFile(path, kLargestBestScoresFile);
  if (file.found == SmallFile::Found::notRegular || file.found == SmallFile::Found::unreadable) {
    note("cannot read the best scores " + records::shownName(path) + ": " +
         (file.found == SmallFile::Found::notRegular ? std::string("not a regular file")
                                                     : file.reason));
  }
  if (file.found != SmallFile::Found::text) {
    return {};
  }
  auto best = parseBestScores(file.text);
  if (!best) {
    note("the best scores " + records::shownName(path) + " are corrupt; they start again");
    return {};
  }
  return *best;
}

std::optional<std::size_t> recordBestScore(const std::string& folder, int score,
                                           const std::string& demoText, const SettingsNote& note) {
  std::vector<BestScore> best = readBestScores(folder, note);
  const auto place = bestPlace(best, score);
  if (!place) {
    return std::nullopt;
  }
  const std::tm local = localCalendar(std::time(nullptr));
  char date[16];
  char stamp[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  BestScore entry{score, date,
                  "best-" + std::string(stamp) + "-" + std::to_string(score) + ".demo"};
  best.insert(best.begin() + static_cast<std::ptrdiff_t>(*place), entry);
  std::vector<BestScore> dropped;
  if (best.size() > kBestScoresKept) {
    dropped.assign(best.begin() + kBestScoresKept, best.end());
    best.resize(kBestScoresKept);
  }
  // The folder itself is one of those on the way to the list in it.
  if (const auto error = makeFoldersFor(inFolder(folder, kListName))) {
    note("cannot keep the best scores in " + records::shownName(folder) + ": " + *error);
    return std::nullopt;
  }
  try {
    writeWholeFile(inFolder(folder, entry.demo), demoText);
    writeWholeFile(inFolder(folder, kListName), formatBestScores(best));
  } catch (const records::OutputError& failure) {
    note(std::string("cannot keep the best score: ") + failure.what());
    return std::nullopt;
  }
  for (const BestScore& gone : dropped) {
    if (gone.demo != entry.demo) {
      removeFile(inFolder(folder, gone.demo));
    }
  }
  return place;
}

}  // namespace tangleburr::hosts
