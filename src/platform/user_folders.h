#pragma once
// The folders where this user's own files go, found in one place: userFolder, which each
// platform's room defines (src/platform/posix: the XDG base directories and user-dirs.dirs;
// src/platform/windows: the known folders). The POSIX rules themselves are here, free of the
// environment, so that they can be tested.

#include <optional>
#include <string>

namespace tangleburr::hosts {

enum class UserFolder {
  settings,    // tangleburr under $XDG_CONFIG_HOME or ~/.config; %APPDATA%\tangleburr
  bestScores,  // tangleburr under $XDG_DATA_HOME or ~/.local/share; %APPDATA%\tangleburr
  pictures,    // the screenshots and clips: picturesFolder's; the Pictures known folder
};

// The folder `which` as this platform names it; nothing when it is not known.
std::optional<std::string> userFolder(UserFolder which);

// An XDG base directory's "tangleburr": under `variable` (the variable's value) when that is an
// absolute path, else under `home` + "/" + `underHome` when home is absolute; nothing otherwise.
std::optional<std::string> xdgFolder(const char* variable, const char* home,
                                     const std::string& underHome);

// The folder for pictures as the desktop names it: $XDG_PICTURES_DIR when set (and absolute);
// else XDG_PICTURES_DIR in user-dirs.dirs ($XDG_CONFIG_HOME, or ~/.config), whose value is
// "$HOME/..." or an absolute path; else ~/Pictures. `userDirs` is that file's text, if any.
// Nothing when there is no home either.
std::optional<std::string> picturesFolder(const char* picturesDir, const char* home,
                                          const std::optional<std::string>& userDirs);

// Where user-dirs.dirs lies: $XDG_CONFIG_HOME/user-dirs.dirs or ~/.config/user-dirs.dirs.
std::optional<std::string> userDirsPath(const char* configHome, const char* home);

// The text of user-dirs.dirs at `path`, if there is one and it is a regular file (at most 64 kB of
// it); anything else there (a FIFO, a device) is never opened in a way that could block. Defined
// on POSIX systems only.
std::optional<std::string> readUserDirs(const std::string& path);

}  // namespace tangleburr::hosts
