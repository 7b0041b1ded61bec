#pragma once
// The remembered settings on disk. Reading never fails the run: a missing, unreadable or
// corrupt file is ignored, with one line for standard error given to `note`. Writing puts the file
// in place whole or not at all (a temporary file beside it, renamed over it); the folders on the
// way are made private to the user (mode 0700). Reading and writing are defined once
// (settings_file.cpp, on the calls of platform/small_files.h).

#include <functional>
#include <optional>
#include <string>

#include "player_files/settings.h"

namespace tangleburr::hosts {

// Gets one line for standard error, without the program's name in front.
using SettingsNote = std::function<void(const std::string&)>;

// Where this platform keeps the file: "settings" in userFolder(UserFolder::settings)
// (tangleburr under $XDG_CONFIG_HOME or ~/.config on POSIX systems, under %APPDATA% on
// Windows); nothing when that is not known.
std::optional<std::string> settingsFilePath();

RememberedWindow readSettingsFile(const std::string& path, const SettingsNote& note);

// Keeps what this program changed, `before` (as it read them) becoming `after`: under a lock
// (FileLock), the file is read again and only the settings that changed are written over what
// it holds now, so that another program's change in the meantime stays; the rest stays as the
// file has it (a missing or corrupt file counts as empty). False, with one line for `note`, when
// the file could not be written; a file that is not a regular one is never written.
bool writeSettingsFile(const std::string& path, const RememberedWindow& before,
                       const RememberedWindow& after, const SettingsNote& note);

}  // namespace tangleburr::hosts
