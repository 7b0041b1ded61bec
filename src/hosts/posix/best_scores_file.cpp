#include "hosts/common/best_scores_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hosts/posix/output_file.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

constexpr const char* kListName = "best-scores";

bool makeFolders(const std::string& folder, int& error) {
  for (auto slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
    if (slash == std::string::npos) {
      return true;
    }
  }
}

// The whole of a small regular file, or nothing (with the reason in `error`, ENOENT for none).
std::optional<std::string> readSmallFile(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(fd);
    return std::nullopt;
  }
  char buffer[kLargestBestScoresFile + 1];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      error = count < 0 ? errno : 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > kLargestBestScoresFile) {
      break;
    }
  }
  ::close(fd);
  if (error != 0) {
    return std::nullopt;
  }
  return text;
}

void writeWhole(const std::string& path, const std::string& text) {
  OutputFile file;
  file.open(path, false);
  file.write(text);
  file.commit();
}

}  // namespace

std::optional<std::string> bestScoresFolderPath() {
  return bestScoresFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::vector<BestScore> readBestScores(const std::string& folder, const SettingsNote& note) {
  const std::string path = folder + "/" + kListName;
  int error = 0;
  const auto text = readSmallFile(path, error);
  if (!text) {
    if (error != ENOENT) {
      note("cannot read the best scores " + records::shownName(path) + ": " +
           (error == EINVAL ? "not a regular file" : std::strerror(error)));
    }
    return {};
  }
  auto best = parseBestScores(*text);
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
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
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
  int error = 0;
  if (!makeFolders(folder, error)) {
    note("cannot keep the best scores in " + records::shownName(folder) + ": " +
         std::strerror(error));
    return std::nullopt;
  }
  try {
    writeWhole(folder + "/" + entry.demo, demoText);
    writeWhole(folder + "/" + kListName, formatBestScores(best));
  } catch (const OutputError& failure) {
    note(std::string("cannot keep the best score: ") + failure.what());
    return std::nullopt;
  }
  for (const BestScore& gone : dropped) {
    if (gone.demo != entry.demo) {
      ::unlink((folder + "/" + gone.demo).c_str());
    }
  }
  return place;
}

}  // namespace tangleburr::hosts
