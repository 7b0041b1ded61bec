/*
 * Applies the XDG rules for a user's folders to values the caller passes in, so no function here
 * reads the environment or a file. For pictures, userDirsPath gives the path of user-dirs.dirs,
 * and the text found there goes to picturesFolder as userDirs. Each public function tries its
 * sources in order of precedence and returns nothing when none is usable.
 */
#include "platform/user_folders.h"

#include <sstream>

namespace tangleburr::hosts {
namespace {

// An empty variable counts as unset.
bool given(const char* value) { return value != nullptr && value[0] != '\0'; }

// The value of XDG_PICTURES_DIR in a user-dirs.dirs text: XDG_PICTURES_DIR="$HOME/Pictures".
std::optional<std::string> userDirsPictures(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    // 17 is the length of XDG_PICTURES_DIR= with its equals sign. Comment lines fail here too, as
    // they start with #.
    if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0) {
      continue;
    }
    std::string value = line.substr(start + 17);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
      continue;
    }
    value = value.substr(1, value.size() - 2);
    // With home /home/u, "$HOME/Bilder" loses its quotes, then the five characters of $HOME, and
    // becomes /home/u/Bilder.
    if (value.rfind("$HOME", 0) == 0) {
      value = home + value.substr(5);
    }
    if (!value.empty() && value.front() == '/') {
      found = value;  // the last line that says it wins, as in a shell
    }
  }
  return found;
}

}  // namespace

std::optional<std::string> picturesFolder(const char* picturesDir, const char* home,
                                          const std::optional<std::string>& userDirs) {
  if (given(picturesDir) && picturesDir[0] == '/') {
    return std::string(picturesDir);
  }
  if (!given(home)) {
    return std::nullopt;
  }
  if (userDirs) {
    // A text without a usable entry falls through to Pictures under home.
    if (auto folder = userDirsPictures(*userDirs, home)) {
      return folder;
    }
  }
  return std::string(home) + "/Pictures";
}

std::optional<std::string> userDirsPath(const char* configHome, const char* home) {
  if (given(configHome) && configHome[0] == '/') {
    return std::string(configHome) + "/user-dirs.dirs";
  }
  if (!given(home)) {
    return std::nullopt;
  }
  return std::string(home) + "/.config/user-dirs.dirs";
}

std::optional<std::string> xdgFolder(const char* variable, const char* home,
                                     const std::string& underHome) {
  // A relative variable is ignored: the XDG base directories are absolute paths only.
  if (variable != nullptr && variable[0] == '/') {
    return std::string(variable) + "/tangleburr";
  }
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/" + underHome + "/tangleburr";
  }
  return std::nullopt;
}

}  // namespace tangleburr::hosts
