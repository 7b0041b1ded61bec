/*
 * Keeps two small lists in a folder, the best scores and the branches, each entry naming a demo
 * file beside the list. Reading takes no lock and turns a list that can't be used into an empty
 * one, with a note. A change holds the lock from reading the list to writing it back, since the
 * list read earlier by a caller may be out of date by then. A new demo is written before the list
 * that names it, and a demo is removed after the list that no longer does, so an interruption
 * leaves at worst a demo without an entry.
 */
#include "player_files/best_scores_file.h"

#include <algorithm>
#include <ctime>

#include "platform/local_time.h"
#include "platform/small_files.h"
#include "records/output_error.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

// Both the file that is read and written and the path that its lock is taken on; every function
// that changes the list must build it from this name, or the lock guards nothing.
constexpr const char* kListName = "best-scores";
constexpr const char* kBranchesName = "branches";

// Puts one separator between the two; `folder` is expected without one at its end.
std::string inFolder(const std::string& folder, const std::string& name) {
  return folder + pathSeparator() + name;
}

// Compares bare file names, as the lists store them, so `demo` must come without its folder.
bool namedBy(const std::vector<BestScore>& best, const std::string& demo) {
  return std::any_of(best.begin(), best.end(),
                     [&](const BestScore& entry) { return entry.demo == demo; });
}

bool namedBy(const std::vector<Branch>& branches, const std::string& demo) {
  return std::any_of(branches.begin(), branches.end(),
                     [&](const Branch& entry) { return entry.demo == demo; });
}

// The branches list read under its lock; nothing (said to `note`) when it is there but cannot be
// written over without losing what it holds.
std::optional<std::vector<Branch>> branchesToChange(const std::string& path,
                                                    const SettingsNote& note) {
  // Called with the lock already held by recordBranch or removeBranch, and the lock must last
  // until the list is written again.
  const SmallFile file = readSmallFile(path, kLargestBranchesFile);
  switch (file.found) {
    case SmallFile::Found::notRegular:
      note("the branches " + records::shownName(path) + " are not a regular file");
      return std::nullopt;
    case SmallFile::Found::unreadable:
      note("cannot read the branches " + records::shownName(path) + ": " + file.reason);
      return std::nullopt;
    // No list yet is not a failure: the first branch starts from an empty one.
    case SmallFile::Found::none:
      return std::vector<Branch>{};
    case SmallFile::Found::text:
      break;
  }
  auto read = parseBranches(file.text);
  // Unlike the best scores, which start again when corrupt, the branches are not replaced: the
  // empty result stops the caller before it writes.
  if (!read) {
    note("the branches " + records::shownName(path) + " are corrupt; they are left as they are");
  }
  return read;
}

}  // namespace

std::vector<Branch> readBranches(const std::string& folder, const SettingsNote& note,
                                 const std::optional<std::string>& runText) {
  const std::string path = inFolder(folder, kBranchesName);
  const SmallFile file = readSmallFile(path, kLargestBranchesFile);
  // Both cases only add the note here and then leave by the next test; a list that does not exist
  // leaves there too, without a note.
  if (file.found == SmallFile::Found::notRegular || file.found == SmallFile::Found::unreadable) {
    note("cannot read the branches " + records::shownName(path) + ": " +
         (file.found == SmallFile::Found::notRegular ? std::string("not a regular file")
                                                     : file.reason));
  }
  if (file.found != SmallFile::Found::text) {
    return {};
  }
  auto branches = parseBranches(file.text);
  if (!branches) {
    note("the branches " + records::shownName(path) + " are corrupt");
    return {};
  }
  // Entries hold the name that runOf() gives a run, not its text, so the text is named in the same
  // way before comparing. The list on disk keeps the branches of other runs.
  if (runText) {
    const std::string run = runOf(*runText);
    std::erase_if(*branches, [&](const Branch& entry) { return entry.run != run; });
  }
  return *branches;
}

std::optional<std::string> recordBranch(const std::string& folder, const std::string& watchedText,
                                        std::uint32_t partedAt, const std::string& branchText,
                                        int score, const SettingsNote& note, std::time_t when) {
  const std::string listPath = inFolder(folder, kBranchesName);
  // Gives back std::nullopt, so that each failure below is said and returned in one statement.
  const auto notKept = [&](const std::string& why) {
    note("cannot keep the run taken over: " + why);
    return std::nullopt;
  };
  // The folders come first, as the lock and the files below all have paths inside them.
  if (const auto error = makeFoldersFor(listPath)) {
    return notKept(*error);
  }
  const FileLock lock(listPath);
  if (lock.failure()) {
    return notKept(*lock.failure());
  }
  // Read only now, under the lock, so that a branch added by another program in the meantime is
  // counted and kept.
  auto branches = branchesToChange(listPath, note);
  if (!branches) {
    return notKept("its list cannot be written");
  }
  // Tested before the new one is added: with 199 branches it becomes the 200th, with 200 it is
  // refused and no demo has been written yet.
  if (branches->size() >= kBranchesKept) {
    return notKept("there are " + std::to_string(kBranchesKept) + " already; delete some");
  }
  const std::tm local = localCalendar(when);
  // Room for 2026-12-25 (10 characters) and 20261225-231530 (15), each with its closing null.
  char date[16];
  char stamp[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = "branch-" + std::string(stamp);
  std::optional<std::string> demo;
  // The names tried are branch-20261225-231530.demo, then the same with -2, up to -100, for
  // branches kept in the same second.
  for (int attempt = 1; attempt <= 100 && !demo; ++attempt) {
    std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".demo";
    // Both tests are needed: an entry may name a demo that is gone from the folder, and a file may
    // be there that no entry names.
    if (!namedBy(*branches, name) && !namesAnything(inFolder(folder, name))) {
      demo = std::move(name);
    }
  }
  if (!demo) {
    return notKept("no free name for its demo in " + records::shownName(folder));
  }
  // Added at the end, which keeps the list oldest first. Only this copy changes until the list is
  // written.
  branches->push_back({runOf(watchedText), partedAt, score, date, *demo});
  try {
    // If the demo can't be written, the list on disk is untouched and names no missing file.
    writeWholeFile(inFolder(folder, *demo), branchText);
    writeWholeFile(listPath, formatBranches(*branches));
  } catch (const records::OutputError& failure) {
    return notKept(failure.what());
  }
  return demo;
}

bool removeBranch(const std::string& folder, const std::string& demo, const SettingsNote& note) {
  const std::string listPath = inFolder(folder, kBranchesName);
  const FileLock lock(listPath);
  if (lock.failure()) {
    note("cannot delete the branch: " + *lock.failure());
    return false;
  }
  auto branches = branchesToChange(listPath, note);
  // Without a list, branchesToChange has already told why; a demo that no entry names gives false
  // without a note. Leaving here also means that removeFile below is reached only for a name that
  // was in the list.
  if (!branches ||
      std::erase_if(*branches, [&](const Branch& entry) { return entry.demo == demo; }) == 0) {
    return false;
  }
  try {
    writeWholeFile(listPath, formatBranches(*branches));
  } catch (const records::OutputError& failure) {
    note(std::string("cannot delete the branch: ") + failure.what());
    return false;
  }
  // After the list, so that a failed write above leaves both the entry and its demo in place.
  removeFile(inFolder(folder, demo));
  return true;
}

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
  // Nothing is written here: the corrupt file stays until recordBestScore next puts a new list in
  // its place.
  if (!best) {
    note("the best scores " + records::shownName(path) + " are corrupt; they start again");
    return {};
  }
  return *best;
}

std::optional<std::size_t> recordBestScore(const std::string& folder, int score,
                                           const std::string& demoText, const SettingsNote& note,
                                           std::time_t when) {
  // Against an empty list only the score itself counts, so a score of 0 leaves here before a
  // folder is made or a lock taken.
  if (!bestPlace({}, score)) {
    return std::nullopt;
  }
  const std::string listPath = inFolder(folder, kListName);
  // The folder itself is one of those on the way to the list in it.
  if (const auto error = makeFoldersFor(listPath)) {
    note("cannot keep the best scores in " + records::shownName(folder) + ": " + *error);
    return std::nullopt;
  }
  const auto notKept = [&](const std::string& why) {
    note("cannot keep the best score: " + why);
    return std::nullopt;
  };
  // The list is read, changed and written again under the lock, so that another program's
  // score, kept in the meantime, stays in it.
  const FileLock lock(listPath);
  if (lock.failure()) {
    return notKept(*lock.failure());
  }
  const SmallFile file = readSmallFile(listPath, kLargestBestScoresFile);
  std::vector<BestScore> best;
  switch (file.found) {
    case SmallFile::Found::notRegular:
      return notKept("the best scores " + records::shownName(listPath) + " are not a regular file");
    case SmallFile::Found::unreadable:
      // Written over, the list would lose what it holds.
      return notKept("cannot read the best scores " + records::shownName(listPath) + ": " +
                     file.reason);
    // With no list, as with a corrupt one below, `best` stays empty and the score is placed first.
    case SmallFile::Found::none:
      break;
    case SmallFile::Found::text:
      if (auto read = parseBestScores(file.text)) {
        best = std::move(*read);
      } else {
        note("the best scores " + records::shownName(listPath) + " are corrupt; they start again");
      }
      break;
  }
  // Asked again, now against the list on disk: with 12 and 7 there, another 7 gets place 2. Not
  // making the list is no failure, so nothing is noted.
  const auto place = bestPlace(best, score);
  if (!place) {
    return std::nullopt;
  }
  const std::tm local = localCalendar(when);
  char date[16];
  char stamp[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // A demo of its own: never a name that an entry names or a file that is there (two games of
  // one score in one second, a demo left behind).
  const std::string stem = "best-" + std::string(stamp) + "-" + std::to_string(score);
  std::optional<std::string> demo;
  // The second name tried ends in -2 and the last in -100, as for the branches.
  for (int attempt = 1; attempt <= 100 && !demo; ++attempt) {
    std::string name = stem + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + ".demo";
    if (!namedBy(best, name) && !namesAnything(inFolder(folder, name))) {
      demo = std::move(name);
    }
  }
  if (!demo) {
    return notKept("no free name for its demo in " + records::shownName(folder));
  }
  const BestScore entry{score, date, *demo};
  // The place may equal the size, which appends. With 12, 9, 7, 5, 3 and a score of 8 at place 2,
  // the list becomes 12, 9, 8, 7, 5, 3 and the 3 is dropped below.
  best.insert(best.begin() + static_cast<std::ptrdiff_t>(*place), entry);
  std::vector<BestScore> dropped;
  if (best.size() > kBestScoresKept) {
    // Copied out before the resize destroys them, as their demo names are needed after the list is
    // written.
    dropped.assign(best.begin() + kBestScoresKept, best.end());
    best.resize(kBestScoresKept);
  }
  // The dropped demos are still there at this point, so if either write fails, the old list on
  // disk still finds all that it names.
  try {
    writeWholeFile(inFolder(folder, entry.demo), demoText);
    writeWholeFile(listPath, formatBestScores(best));
  } catch (const records::OutputError& failure) {
    return notKept(failure.what());
  }
  // A demo that another entry still names stays (a list of an older version may share one).
  for (const BestScore& gone : dropped) {
    if (!namedBy(best, gone.demo)) {
      removeFile(inFolder(folder, gone.demo));
    }
  }
  return place;
}

}  // namespace tangleburr::hosts
