// Placing a new file: made beside the target (without a name where the file system allows,
// else under a hidden temporary name, or only at the end with the bytes kept aside), given the
// old file's owner and mode, and renamed over the target at the commit, in a way that can be
// taken back until every output of the run is in place.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/posix/output_parts.h"

namespace tangleburr::hosts {
namespace output_parts {
namespace {

std::string randomLetters() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const auto seed = static_cast<unsigned>(::getpid()) * 2654435761U + ++counter;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
  }
  std::string letters;
  for (const unsigned char byte : bytes) {
    letters += kLetters[byte % (sizeof kLetters - 1)];
  }
  return letters;
}

bool canNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

}  // namespace

// A hidden name beside `name` for the new file: ".NAME.XXXXXX", or a short one when that would
// be longer than the folder allows.
std::string temporaryName(const std::string& name, long longestName) {
  std::string candidate = "." + name + "." + randomLetters();
  if (longestName > 0 && candidate.size() > static_cast<std::size_t>(longestName)) {
    candidate = ".tangleburr." + randomLetters();
  }
  return candidate;
}

std::string descriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// A file of no name for bytes kept aside, in TMPDIR or /tmp.
int openAsideFile() {
  const char* variable = std::getenv("TMPDIR");
  const std::string folder = variable != nullptr && *variable ? variable : "/tmp";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    return fd;
  }
  std::string pattern = joined(folder, "tangleburr.XXXXXX");
  const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) {
    ::unlink(pattern.c_str());
  }
  return named;
}

// A new file for `name` in the folder `place`, with the owner and mode of `old` or, for no old
// file, those of an ordinary new file: without a name where the file system allows it and
// `unnamed` (`temporary` then empty), else under a hidden temporary name. -1 with errno when it
// cannot be made so.
int makeNewFile(int place, const std::string& name, long longestName, const struct stat* old,
                bool unnamed, std::string& temporary) {
  temporary.clear();
  int fd = -1;
  if (unnamed && canNameUnnamedFiles()) {
    fd = ::openat(place, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
  if (fd < 0 && (!unnamed || !canNameUnnamedFiles() || isUnsupported(errno) || errno == EISDIR)) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary = temporaryName(name, longestName);
      fd = ::openat(place, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                    0600);
      if (fd < 0) {
        const bool taken = errno == EEXIST;
        temporary.clear();
        if (!taken) {
          break;
        }
      }
    }
  }
  if (fd < 0) {
    return -1;
  }
  const auto giveUp = [&]() {
    const int error = errno;
    ::close(fd);
    if (!temporary.empty()) {
      ::unlinkat(place, temporary.c_str(), 0);
      temporary.clear();
    }
    errno = error;
    return -1;
  };
  if (old != nullptr) {
    // The owner first: a change of owner clears the set-ID bits that the mode then restores.
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
      return giveUp();
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) {
      return giveUp();
    }
  } else if (!temporary.empty()) {
    // Made private by O_EXCL's 0600; give it the mode an ordinary new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  return fd;
}

}  // namespace output_parts

using namespace output_parts;

// False, with errno, when no new file can be made in the folder or given the old file's owner.
bool OutputFile::openReplacement(const std::string& folder, const std::string& name,
                                 const struct stat* old) {
  const int place = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (place < 0) {
    return false;
  }
  const long longestName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  std::string temporary;
  int fd = makeNewFile(place, name, longestName, old, true, temporary);
  bool late = false;
  if (fd >= 0 && !temporary.empty()) {
    // No files without a name here: the named one, now made only to know that it can be, is
    // made again when the run's bytes are written, so that it exists for moments, not for the
    // whole run; the bytes are kept aside until then.
    ::close(fd);
    ::unlinkat(place, temporary.c_str(), 0);
    temporary.clear();
    fd = openAsideFile();
    late = true;
  }
  if (fd >= 0) {
    stream_ = ::fdopen(fd, late ? "w+" : "w");
    if (stream_ == nullptr) {
      const int error = errno;
      ::close(fd);
      errno = error;
    }
  }
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(place);
    errno = error;
    return false;
  }
  folder_ = place;
  longestName_ = longestName;
  name_ = name;
  lateTemporary_ = late;
  replacesExisting_ = old != nullptr;
  if (old != nullptr) {
    old_ = *old;
  }
  mode_ = Mode::replace;
  return true;
}

// The bytes kept aside go to a new file beside the target, made now.
void OutputFile::makeTemporary() {
  const off_t size = ::ftello(stream_);
  if (size < 0) {
    fail("write", errno);
  }
  std::string temporary;
  const int fd = makeNewFile(folder_, name_, longestName_, replacesExisting_ ? &old_ : nullptr,
                             false, temporary);
  if (fd < 0) {
    fail("write", errno);
  }
  temporaryName_ = temporary;  // removed by closeAll() if anything goes wrong from here
  if (const int error = copyBytes(::fileno(stream_), fd, size); error != 0) {
    ::close(fd);
    fail("write", error);
  }
  std::fclose(stream_);
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    fail("write", error);
  }
  lateTemporary_ = false;
}

void OutputFile::place() {
  if (mode_ == Mode::stream) {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    mode_ = Mode::closed;
    if (::close(descriptor) != 0 && errno != EINTR) {
      fail("write", errno);
    }
    return;
  }
  if (mode_ == Mode::inPlace) {
    extendedFrom_.reset();  // from here the old contents are gone either way
    int error = copyBytes(::fileno(stream_), target_, size_);
    if (error == 0 && ::ftruncate(target_, size_) != 0) {
      error = errno;
    }
    if (error == 0 && ::fsync(target_) != 0 && errno != EINVAL) {
      error = errno;
    }
    closeAll();
    if (error != 0) {
      fail("write", error);
    }
    return;
  }
  // A new file without a name gets one beside the target, to rename from.
  if (temporaryName_.empty()) {
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
      temporaryName_ = temporaryName(name_, longestName_);
      linked = ::linkat(AT_FDCWD, descriptorPath(::fileno(stream_)).c_str(), folder_,
                        temporaryName_.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno != EEXIST) {
        break;
      }
    }
    if (linked != 0) {
      const int error = errno;
      temporaryName_.clear();
      fail("write", error);
    }
  }
  const int closed = std::fclose(stream_);
  stream_ = nullptr;
  if (closed != 0) {
    fail("write", errno);
  }
  const auto moveInto = [&](unsigned flags) {
    return ::renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(), flags) == 0;
  };
  // Exchanged, the old file stays under the temporary name until settle(), so undo() can bring
  // it back; a new file made by the rename can be taken away again.
  bool moved = false;
  if (replacesExisting_ && moveInto(RENAME_EXCHANGE)) {
    placed_ = Placed::exchanged;
    moved = true;
  } else if ((!replacesExisting_ || errno == ENOENT) && moveInto(RENAME_NOREPLACE)) {
    placed_ = Placed::created;
    moved = true;
  } else if ((isUnsupported(errno) || errno == EEXIST || errno == ENOENT) && moveInto(0)) {
    placed_ = Placed::renamed;
    moved = true;
  }
  if (!moved) {
    const int error = errno;
    if (!replacesExisting_ || !overwriteInstead()) {
      fail("write", error);
    }
    return;
  }
  if (placed_ != Placed::exchanged) {
    temporaryName_.clear();  // the name has gone with the rename
  }
}

void OutputFile::undo() {
  switch (placed_) {
    case Placed::exchanged:
      ::renameat2(folder_, temporaryName_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE);
      break;
    case Placed::created:
      ::unlinkat(folder_, name_.c_str(), 0);
      break;
    case Placed::renamed:
    case Placed::overwritten:
    case Placed::no:
      break;
  }
  placed_ = Placed::no;
}

void OutputFile::settle() {
  placed_ = Placed::no;
  closeAll();  // removes the old file where it was kept under the temporary name
}

}  // namespace tangleburr::hosts
