#pragma once
// The best scores (player_files/best_scores.h) on disk, in their folder: the list, and beside it
// each game's demo. Each file is put in place whole (a temporary file renamed over it), the demo
// before the list that names it; a demo that leaves the list is removed after it. Never fails
// the run: a problem is one line for `note`, and the list stays as it was. Reading and recording
// are defined once (best_scores_file.cpp, on the calls of platform/small_files.h); the folder
// is userFolder(UserFolder::bestScores) (platform/user_folders.h).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "player_files/best_scores.h"
#include "player_files/settings_file.h"

namespace tangleburr::hosts {

// The list in `folder`; empty when there is none yet or it cannot be read (then said to `note`).
std::vector<BestScore> readBestScores(const std::string& folder, const SettingsNote& note);

// A game ended with `score` at `when`, its run so far being `demoText`: kept among the best when
// it makes the list, its local date beside it, with a demo of its own (a name no other entry has
// and no file has yet). The list is read again and written under a lock (FileLock), so that
// programs at once keep each other's scores; a list that is not a regular file or cannot be read
// is left alone. A demo that leaves the list is removed unless another entry names it. The place
// it took (0 the best), or nothing.
std::optional<std::size_t> recordBestScore(const std::string& folder, int score,
                                           const std::string& demoText, const SettingsNote& note,
                                           std::time_t when);

// The branches in `folder` (oldest first) of the run whose demo's text is `runText`, or of every
// run without it; empty when there are none or they cannot be read (then said to `note`).
std::vector<Branch> readBranches(const std::string& folder, const SettingsNote& note,
                                 const std::optional<std::string>& runText = std::nullopt);

// A run taken over from the run `watchedText` after its tick `partedAt`, its whole demo being
// `branchText`, kept at `when` as a branch with a demo of its own (as recordBestScore keeps
// one), under the same lock. The demo's name, or nothing (said to `note`).
std::optional<std::string> recordBranch(const std::string& folder, const std::string& watchedText,
                                        std::uint32_t partedAt, const std::string& branchText,
                                        int score, const SettingsNote& note, std::time_t when);

// The branch whose demo is `demo` leaves the list, and its demo goes; false when it was not
// there or the list could not be written (said to `note`).
bool removeBranch(const std::string& folder, const std::string& demo, const SettingsNote& note);

}  // namespace tangleburr::hosts
