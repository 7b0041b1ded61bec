// Writing in place: where no rename can put a new file (see output_refusals.cpp), the bytes are
// kept aside and written over the old file at the commit, once room for them is reserved, so
// that its mode, owner and other names stay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/posix/output_parts.h"

namespace tangleburr::hosts {
namespace output_parts {
namespace {

// Writes all of `bytes` to `fd` from where it stands: 0, or the error.
int writeAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t wrote = ::write(fd, bytes, count);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return wrote < 0 ? errno : EIO;
    }
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

// Writes the first `size` bytes of `from` over `target`, from its start, once room for them is
// reserved: 0, or the error. The target keeps its mode, owner and other names.
int overwrite(int from, int target, off_t size) {
  std::optional<off_t> extended;
  if (const int error = reserveRoom(target, size, extended); error != 0) {
    return error;
  }
  int error = copyBytes(from, target, size);
  if (error == 0 && ::ftruncate(target, size) != 0) {
    error = errno;
  }
  if (error == 0 && ::fsync(target) != 0 && errno != EINVAL) {
    error = errno;
  }
  return error;
}

}  // namespace

// Copies the first `size` bytes of `from` to `to`, from where `to` stands: 0, or the error.
int copyBytes(int from, int to, off_t size) {
  std::vector<char> buffer(1 << 16);
  for (off_t done = 0; done < size;) {
    const ssize_t got =
        ::pread(from, buffer.data(),
                std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - done)), done);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return got < 0 ? errno : EIO;
    }
    if (const int error = writeAll(to, buffer.data(), static_cast<std::size_t>(got)); error != 0) {
      return error;
    }
    done += got;
  }
  return 0;
}

// Reserves room for `size` bytes in `target`, so that a full disk is found before its old bytes
// are overwritten: 0, or the error; 0 too where the file system has no way to reserve room.
// `extended` is set when the reservation made the file longer (its old size then), so that the
// caller can cut it back if the write does not happen.
int reserveRoom(int target, off_t size, std::optional<off_t>& extended) {
  if (size <= 0 || ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) == 0) {
    return 0;
  }
  if (!isUnsupported(errno)) {
    return errno;
  }
  // Some file systems (FUSE ones) reserve only with a plain allocation, which makes a shorter
  // file as long as the new contents.
  struct stat before {};
  if (::fstat(target, &before) != 0) {
    return errno;
  }
  const int error = ::posix_fallocate(target, 0, size);
  if (before.st_size < size) {
    extended = before.st_size;
  }
  if (error != 0 && extended) {
    static_cast<void>(::ftruncate(target, *extended));
    extended.reset();
  }
  // EBADF: the C library could not read a file open only for writing to reserve room.
  return isUnsupported(error) || error == EBADF ? 0 : error;
}

}  // namespace output_parts

using namespace output_parts;

void OutputFile::openInPlace(const std::string& file) {
  // Open for reading too where allowed: the C library's reservation, where the file system has
  // none of its own, reads the file to find the room that it already has.
  // Without blocking, should something else have taken the file's place since (it is refused).
  int target = ::open(file.c_str(), O_RDWR | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (target < 0 && errno == EACCES) {
    target = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (target < 0) {
    fail("write", errno);
  }
  struct stat info {};
  if (::fstat(target, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(target);
    fail("write", EINVAL);
  }
  const int aside = openAsideFile();
  if (aside < 0) {
    const int error = errno;
    ::close(target);
    fail("write", error);
  }
  stream_ = ::fdopen(aside, "w+");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(aside);
    ::close(target);
    fail("write", error);
  }
  target_ = target;
  mode_ = Mode::inPlace;
}

// The rename was refused after the run though the file could be written when it began (a file
// that something was mounted on since, a folder whose rules changed): its new contents are
// written over it in place instead, so that the run is not lost. False, with errno, when that
// cannot be done either.
bool OutputFile::overwriteInstead() {
  const int rename = errno;
  int target =
      ::openat(folder_, name_.c_str(), O_RDWR | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (target < 0 && errno == EACCES) {
    target =
        ::openat(folder_, name_.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  const int from = ::openat(folder_, temporaryName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  const bool usable = target >= 0 && from >= 0 && ::fstat(target, &info) == 0 &&
                      S_ISREG(info.st_mode) && ::fstat(from, &info) == 0;
  const int error = usable ? overwrite(from, target, info.st_size) : rename;
  if (target >= 0) {
    ::close(target);
  }
  if (from >= 0) {
    ::close(from);
  }
  if (!usable) {
    errno = rename;
    return false;
  }
  if (error != 0) {
    fail("write", error);
  }
  placed_ = Placed::overwritten;  // the temporary file is removed by settle()
  return true;
}

}  // namespace tangleburr::hosts
