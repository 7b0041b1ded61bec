#include "hosts/common/small_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hosts/common/best_scores_file.h"
#include "hosts/common/settings_file.h"
#include "hosts/posix/output_file.h"

namespace tangleburr::hosts {

std::optional<std::string> settingsFilePath() {
  return settingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::string> bestScoresFolderPath() {
  return bestScoresFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

char pathSeparator() { return '/'; }

SmallFile readSmallFile(const std::string& path, std::size_t largest) {
  SmallFile file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT) {
      file.found = SmallFile::Found::unreadable;
      file.reason = std::strerror(error);
    }
    return file;
  }
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    file.found = SmallFile::Found::notRegular;
    return file;
  } else {
    std::string buffer(largest + 1, '\0');
    for (;;) {
      const ssize_t count = ::read(fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count < 0) {
        error = errno;
        break;
      }
      if (count == 0) {
        break;
      }
      file.text.append(buffer, 0, static_cast<std::size_t>(count));
      if (file.text.size() > largest) {
        break;
      }
    }
  }
  ::close(fd);
  if (error != 0) {
    file.found = SmallFile::Found::unreadable;
    file.reason = std::strerror(error);
    file.text.clear();
    return file;
  }
  file.found = SmallFile::Found::text;
  return file;
}

bool namesOtherThanFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::optional<std::string> makeFoldersFor(const std::string& path) {
  for (auto slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::string(std::strerror(errno));
    }
  }
  return std::nullopt;
}

void writeWholeFile(const std::string& path, const std::string& text) {
  OutputFile file;
  file.open(path, false);
  file.write(text);
  file.commit();
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::tm localCalendar(std::time_t time) {
  std::tm local{};
  ::localtime_r(&time, &local);
  return local;
}

}  // namespace tangleburr::hosts
