#include "hosts/common/screenshot_key.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace tangleburr::hosts {
namespace {

bool given(const char* value) { return value != nullptr && value[0] != '\0'; }

// The value of XDG_PICTURES_DIR in a user-dirs.dirs text: XDG_PICTURES_DIR="$HOME/Pictures".
std::optional<std::string> userDirsPictures(const std::string& text, const std::string& home) {
  std::istringstream lines(text);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 17, "XDG_PICTURES_DIR=") != 0) {
      continue;
    }
    std::string value = line.substr(start + 17);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
      continue;
    }
    value = value.substr(1, value.size() - 2);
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

std::string screenshotFileName(const std::tm& local, std::uint32_t tick) {
  char name[96];
  std::snprintf(name, sizeof name, "tangleburr-%04d-%02d-%02d-%02d%02d%02d-tick-%u.png",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, tick);
  return name;
}

}  // namespace tangleburr::hosts
