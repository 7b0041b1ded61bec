#include "hosts/common/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hosts/posix/output_file.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

// Makes the folders on the way to `path`'s own, each missing one with mode 0700.
bool makeFolders(const std::string& path, int& error) {
  for (auto slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> settingsFilePath() {
  return settingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

RememberedWindow readSettingsFile(const std::string& path, const SettingsNote& note) {
  const auto ignored = [&](const std::string& why) {
    note(why + "; the window starts with the defaults");
    return RememberedWindow{};
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) {
      return ignored("no remembered settings in " + records::shownName(path) + " yet");
    }
    return ignored("cannot read the remembered settings " + records::shownName(path) + ": " +
                   std::strerror(error));
  }
  struct stat info {};
  std::string text;
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return ignored("the remembered settings " + records::shownName(path) +
                   " are not a regular file");
  } else {
    // One byte more than a settings file may hold tells a longer file from a full one.
    char buffer[kLargestSettingsFile + 1];
    for (;;) {
      const ssize_t count = ::read(fd, buffer, sizeof buffer);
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
      text.append(buffer, static_cast<std::size_t>(count));
      if (text.size() > kLargestSettingsFile) {
        break;
      }
    }
  }
  ::close(fd);
  if (error != 0) {
    return ignored("cannot read the remembered settings " + records::shownName(path) + ": " +
                   std::strerror(error));
  }
  try {
    return parseSettings(text);
  } catch (const SettingsError& fault) {
    return ignored("the remembered settings " + records::shownName(path) + " are corrupt (" +
                   fault.what() + ")");
  }
}

bool writeSettingsFile(const std::string& path, const RememberedWindow& settings,
                       const SettingsNote& note) {
  int error = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    // Never a device or a FIFO, which could block the end of the run.
    note("cannot keep the window's settings in " + records::shownName(path) +
         ": not a regular file");
    return false;
  }
  if (!makeFolders(path, error)) {
    note("cannot keep the window's settings in " + records::shownName(path) + ": " +
         std::strerror(error));
    return false;
  }
  try {
    OutputFile file;
    file.open(path, false);
    file.write(formatSettings(settings));
    file.commit();
  } catch (const OutputError& failure) {
    note(std::string("cannot keep the window's settings: ") + failure.what());
    return false;
  }
  return true;
}

}  // namespace tangleburr::hosts
