#include "platform/small_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/output_file.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {

char pathSeparator() { return '/'; }

SmallFile readSmallFile(const std::string& path, std::size_t largest) {
  SmallFile file;
  // Only a regular file is opened (a device may do something when opened); the descriptor is
  // asked again, as something else may have taken the name's place in between, and opened
  // without blocking, as a FIFO would block until it had a writer.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    file.found = SmallFile::Found::notRegular;
    return file;
  }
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

bool namesAnything(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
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
  file.openRegular(path);
  file.write(text);
  file.commit();
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

FileLock::FileLock(const std::string& path) {
  const std::string name = path + ".lock";
  const auto refused = [&](const std::string& why) {
    failure_ = "cannot lock " + records::shownName(name) + ": " + why;
  };
  // Never blocks, nor follows a link: only a regular file of its own is locked.
  constexpr int kFlags = O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(name.c_str(), O_RDWR | kFlags, 0600);
  if (fd < 0 && errno == EACCES) {
    fd = ::open(name.c_str(), O_RDONLY | kFlags, 0600);  // a lock needs no write
  }
  if (fd < 0) {
    refused(std::strerror(errno));
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    refused("not a regular file");
    return;
  }
  // Another program holds it only while it reads and writes a small file: a few milliseconds.
  constexpr int kTries = 300;  // 3 s, a hundredth of a second apart
  for (int tries = 0;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      handle_ = fd;
      return;
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (error != EWOULDBLOCK) {
      ::close(fd);  // a file system without locks (ENOLCK, EINVAL): unlocked, as everyone is
      return;
    }
    if (++tries == kTries) {
      ::close(fd);
      refused("another program has held it for 3 seconds");
      return;
    }
    const timespec hundredth{0, 10'000'000};
    ::nanosleep(&hundredth, nullptr);
  }
}

FileLock::~FileLock() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));  // which lets the lock go
  }
}

}  // namespace tangleburr::hosts
