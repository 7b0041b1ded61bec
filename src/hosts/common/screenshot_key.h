#pragma once
// The screenshot key's pictures (F12 or Print Screen in the window): where they go and what they
// are called. The picture itself is records::encodeScreenPng's, the game's own screen.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tangleburr::hosts {

// The folder for pictures as the desktop names it: $XDG_PICTURES_DIR when set (and absolute);
// else XDG_PICTURES_DIR in user-dirs.dirs ($XDG_CONFIG_HOME, or ~/.config), whose value is
// "$HOME/..." or an absolute path; else ~/Pictures. `userDirs` is that file's text, if any.
// Nothing when there is no home either.
std::optional<std::string> picturesFolder(const char* picturesDir, const char* home,
                                          const std::optional<std::string>& userDirs);

// Where user-dirs.dirs lies: $XDG_CONFIG_HOME/user-dirs.dirs or ~/.config/user-dirs.dirs.
std::optional<std::string> userDirsPath(const char* configHome, const char* home);

// The text of user-dirs.dirs at `path`, if there is one and it is a regular file (at most 64 kB of
// it); anything else there (a FIFO, a device) is never opened in a way that could block.
std::optional<std::string> readUserDirs(const std::string& path);

// "tangleburr-2026-12-25-231705-tick-1234.png": the local date and time and the tick shown, so
// that the names sort in the order they were taken.
std::string screenshotFileName(const std::tm& local, std::uint32_t tick);

// Writes `bytes` as a new file in `folder` (made if missing), named `name` or, when that is
// taken, with "-2", "-3"... before its extension; never over an existing file. The path written;
// nothing when it could not be written, with the reason in `error`. Defined by each platform's
// room, as is screenshotFolder.
std::optional<std::string> saveNewPicture(const std::string& folder, const std::string& name,
                                          const std::string& bytes, std::string& error);

// The folder for this user's pictures, as the platform names it: picturesFolder's on POSIX
// systems, the Pictures known folder on Windows; nothing when none is known.
std::optional<std::string> screenshotFolder();

}  // namespace tangleburr::hosts
