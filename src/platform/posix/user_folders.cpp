// The user's folders on a POSIX system: the XDG base directories, and the pictures folder of
// the desktop's user-dirs.dirs (the rules themselves are in platform/user_folders.cpp).
#include "platform/user_folders.h"

#include <algorithm>
#include <cstdlib>

#include "platform/small_files.h"

namespace tangleburr::hosts {

std::optional<std::string> readUserDirs(const std::string& path) {
  constexpr std::size_t kLargest = 65536;
  SmallFile file = readSmallFile(path, kLargest);
  if (file.found != SmallFile::Found::text) {
    return std::nullopt;
  }
  file.text.resize(std::min(file.text.size(), kLargest));
  return std::move(file.text);
}

std::optional<std::string> userFolder(UserFolder which) {
  const char* home = std::getenv("HOME");
  switch (which) {
    case UserFolder::settings:
      return xdgFolder(std::getenv("XDG_CONFIG_HOME"), home, ".config");
    case UserFolder::bestScores:
      return xdgFolder(std::getenv("XDG_DATA_HOME"), home, ".local/share");
    case UserFolder::pictures:
      break;
  }
  std::optional<std::string> userDirs;
  if (const auto path = userDirsPath(std::getenv("XDG_CONFIG_HOME"), home)) {
    userDirs = readUserDirs(*path);
  }
  return picturesFolder(std::getenv("XDG_PICTURES_DIR"), home, userDirs);
}

}  // namespace tangleburr::hosts
