#include "hosts/posix/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

constexpr int kMostLinks = 40;  // as many symbolic links as the system itself follows
constexpr std::size_t kStreamBuffer = 1 << 16;  // a file written straight gets this much at once

[[noreturn]] void failWith(const std::string& path, const char* what, int error) {
  throw OutputError("cannot " + std::string(what) + " " +
                    (path == "-" ? std::string("standard output") : records::shownName(path)) +
                    ": " + std::strerror(error));
}

bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder of this process's descriptors, as realpath gives it: /proc/PID/fd or
// /proc/PID/task/TID/fd.
bool isDescriptorFolder(const std::string& folder) {
  const std::string process = "/proc/" + std::to_string(::getpid()) + "/";
  if (folder.rfind(process, 0) != 0) {
    return false;
  }
  const std::string rest = folder.substr(process.size());
  if (rest == "fd") {
    return true;
  }
  if (rest.rfind("task/", 0) != 0 || rest.size() < 3 || rest.compare(rest.size() - 3, 3, "/fd")) {
    return false;
  }
  return allDigits(rest.substr(5, rest.size() - 8));
}

// Where the bytes of an output go.
struct Resolved {
  enum class Kind { descriptor, existing, absent } kind = Kind::absent;
  int descriptor = -1;
  std::string folder;   // without symbolic links
  std::string name;     // in the folder
  struct stat info {};  // the descriptor's, the file's (not a link), or for absent the folder's
};

Resolved resolve(const std::string& path, bool allowStandardOutput) {
  if (path.empty()) {
    throw OutputError("cannot write an empty file name");
  }
  Resolved resolved;
  if (path == "-" && allowStandardOutput) {
    resolved.kind = Resolved::Kind::descriptor;
    resolved.descriptor = STDOUT_FILENO;
    if (::fstat(STDOUT_FILENO, &resolved.info) != 0) {
      failWith(path, "write", errno);
    }
    return resolved;
  }
  std::string current = path;
  for (int links = 0;; ++links) {
    if (links > kMostLinks) {
      failWith(path, "write", ELOOP);
    }
    if (current.back() == '/') {
      failWith(path, "write", EISDIR);
    }
    const auto slash = current.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : current.substr(0, slash);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    if (name == "." || name == "..") {
      failWith(path, "write", EISDIR);
    }
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
      failWith(path, "write", errno);
    }
    resolved.folder = real;
    std::free(real);
    resolved.name = name;
    if (isDescriptorFolder(resolved.folder) && allDigits(name)) {
      resolved.kind = Resolved::Kind::descriptor;
      resolved.descriptor = std::stoi(name);
      if (::fstat(resolved.descriptor, &resolved.info) != 0) {
        failWith(path, "write", errno);
      }
      return resolved;
    }
    const std::string file = joined(resolved.folder, name);
    if (::lstat(file.c_str(), &resolved.info) != 0) {
      if (errno != ENOENT) {
        failWith(path, "write", errno);
      }
      resolved.kind = Resolved::Kind::absent;
      if (::stat(resolved.folder.c_str(), &resolved.info) != 0) {
        failWith(path, "write", errno);
      }
      return resolved;
    }
    if (!S_ISLNK(resolved.info.st_mode)) {
      resolved.kind = Resolved::Kind::existing;
      return resolved;
    }
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(file.c_str(), target.data(), target.size());
    if (length < 0) {
      failWith(path, "write", errno);
    }
    if (static_cast<std::size_t>(length) >= target.size() || length == 0) {
      failWith(path, "write", ENAMETOOLONG);
    }
    const std::string link(target.data(), static_cast<std::size_t>(length));
    current = link.front() == '/' ? link : joined(resolved.folder, link);
  }
}

bool inGroup(gid_t group) {
  if (group == ::getegid()) {
    return true;
  }
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) {
    return false;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Whether a new file in `folder` (its stat `place`) can be renamed over `old` with the old
// file's owner.
bool canReplace(const std::string& folder, const struct stat& place, const struct stat& old) {
  const uid_t user = ::geteuid();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return false;
  }
  const bool privileged = user == 0;
  if ((place.st_mode & S_ISVTX) != 0 && !privileged && old.st_uid != user && place.st_uid != user) {
    return false;  // a sticky folder lets only the owners rename over a file
  }
  return privileged || (old.st_uid == user && inGroup(old.st_gid));
}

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

// A hidden name beside `name` for the new file: ".NAME.XXXXXX", or a short one when that would
// be longer than the folder allows.
std::string temporaryName(const std::string& name, long longestName) {
  std::string candidate = "." + name + "." + randomLetters();
  if (longestName > 0 && candidate.size() > static_cast<std::size_t>(longestName)) {
    candidate = ".tangleburr." + randomLetters();
  }
  return candidate;
}

bool canNameUnnamedFiles() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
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

bool isUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// A file of /proc or /sys: no bytes kept, but a control that takes them as they come, where
// neither a rename nor a write at an offset works. It is written straight.
bool isKernelFile(const std::string& file) {
  struct statfs info {};
  return ::statfs(file.c_str(), &info) == 0 &&
         (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
}

// EPERM for a file that may only be appended to or not changed at all (chattr +a or +i): neither
// a rename over it nor a write in place can give it new contents. 0 when it can be, or when that
// cannot be told (the write reports it then).
int refusesNewContents(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0 ? EPERM : 0;
}

// A file that something is mounted on (a bind mount of a single file): no rename can replace it.
bool isMountPoint(const std::string& file, const struct stat& info, const struct stat& folder) {
  if (info.st_dev != folder.st_dev) {
    return true;
  }
  struct statx extra {};
  return ::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extra) == 0 &&
         (extra.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (extra.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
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

std::optional<FileIdentity> outputIdentity(const std::string& path, bool allowStandardOutput) {
  try {
    const Resolved resolved = resolve(path, allowStandardOutput);
    FileIdentity identity{resolved.info.st_dev, resolved.info.st_ino, ""};
    if (resolved.kind == Resolved::Kind::absent) {
      identity.name = resolved.name;
    }
    return identity;
  } catch (const OutputError&) {
    return std::nullopt;
  }
}

OutputFile::~OutputFile() { abandon(); }

void OutputFile::fail(const char* what, int error) const { failWith(path_, what, error); }

// A device or a FIFO, opened for writing; a FIFO without a reader is waited for, never blocked
// on, so that the wait can be reported and ended.
int OutputFile::openStraight(const std::string& file, bool fifo,
                             const records::WaitReport& waiting) const {
  for (;;) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (fifo && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
        const int error = errno;
        ::close(fd);
        fail("write", error);
      }
      return fd;
    }
    if (!fifo || errno != ENXIO) {
      fail("write", errno);
    }
    if (waiting) {
      waiting("a reader of the FIFO " + records::shownName(path_));
    }
    const timespec tenth{0, 100'000'000};
    ::nanosleep(&tenth, nullptr);
  }
}

void OutputFile::openAs(const std::string& path, bool allowStandardOutput,
                        const records::WaitReport& waiting, bool regularOnly) {
  abandon();
  path_ = path;
  const Resolved resolved =
      resolve(path == "-" && !allowStandardOutput ? "./-" : path, allowStandardOutput);
  const std::string file = joined(resolved.folder, resolved.name);
  if (regularOnly && (resolved.kind == Resolved::Kind::descriptor ||
                      (resolved.kind == Resolved::Kind::existing &&
                       (!S_ISREG(resolved.info.st_mode) || isKernelFile(file))))) {
    throw OutputError("cannot write " + records::shownName(path) + ": not a regular file");
  }
  switch (resolved.kind) {
    case Resolved::Kind::descriptor: {
      const int flags = ::fcntl(resolved.descriptor, F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        fail("write", EBADF);
      }
      const int copy = ::fcntl(resolved.descriptor, F_DUPFD_CLOEXEC, 0);
      if (copy < 0) {
        fail("write", errno);
      }
      openStream(copy);
      return;
    }
    case Resolved::Kind::existing: {
      if (S_ISDIR(resolved.info.st_mode)) {
        fail("write", EISDIR);
      }
      if (!S_ISREG(resolved.info.st_mode) || isKernelFile(file)) {
        openStream(openStraight(file, S_ISFIFO(resolved.info.st_mode), waiting));
        return;
      }
      if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        fail("write", errno);
      }
      if (const int error = refusesNewContents(file); error != 0) {
        fail("write", error);
      }
      struct stat place {};
      if (::stat(resolved.folder.c_str(), &place) == 0 &&
          !isMountPoint(file, resolved.info, place) &&
          canReplace(resolved.folder, place, resolved.info) &&
          openReplacement(resolved.folder, resolved.name, &resolved.info)) {
        return;
      }
      openInPlace(file);
      return;
    }
    case Resolved::Kind::absent: {
      const long longestName = ::pathconf(resolved.folder.c_str(), _PC_NAME_MAX);
      if (longestName > 0 && resolved.name.size() > static_cast<std::size_t>(longestName)) {
        fail("write", ENAMETOOLONG);
      }
      if (!openReplacement(resolved.folder, resolved.name, nullptr)) {
        fail("write", errno);
      }
      return;
    }
  }
}

void OutputFile::openStream(int descriptor) {
  struct stat info {};
  pipeLike_ = ::fstat(descriptor, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  descriptor_ = descriptor;
  mode_ = Mode::stream;
}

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

void OutputFile::writeLineByLine() { lineByLine_ = true; }

void OutputFile::write(std::string_view bytes) {
  if (bytes.empty()) {
    return;
  }
  if (mode_ == Mode::stream) {
    pending_.append(bytes);
    if (lineByLine_ || pending_.size() >= kStreamBuffer) {
      send(true);
    }
    return;
  }
  if (stream_ == nullptr) {
    return;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) {
    return;
  }
  if (writeError_ == 0) {
    writeError_ = errno != 0 ? errno : EIO;  // reported at the commit, with its own cause
  }
}

// Never blocked for long: while the file takes nothing (a pipe that its reader does not empty),
// whenBlocked_ is asked about every tenth of a second; a pipe gets no more at a time than it
// takes without blocking once it has room.
void OutputFile::send(bool duringRun) {
  std::size_t sent = 0;
  while (sent < pending_.size()) {
    pollfd ready{descriptor_, POLLOUT, 0};
    const int count = ::poll(&ready, 1, 100);
    if (count < 0 && errno != EINTR) {
      const int error = errno;
      abandon();
      fail("write", error);
    }
    if (count <= 0) {
      if (whenBlocked_) {
        try {
          whenBlocked_("a reader of " + records::shownName(path_));
        } catch (...) {
          pending_.clear();
          cutShort_ = true;
          if (duringRun) {
            throw;
          }
          return;
        }
      }
      continue;
    }
    std::size_t chunk = pending_.size() - sent;
    if (pipeLike_ && chunk > PIPE_BUF) {
      // A pipe takes up to PIPE_BUF bytes whole or not at all; ending each piece at a line's end
      // leaves only whole lines behind when a signal cuts the run short in the middle.
      const std::string_view piece(pending_.data() + sent, PIPE_BUF);
      const std::size_t lineEnd = piece.rfind('\n');
      chunk = lineEnd == std::string_view::npos ? PIPE_BUF : lineEnd + 1;
    }
    const ssize_t wrote = ::write(descriptor_, pending_.data() + sent, chunk);
    if (wrote < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      abandon();  // nothing more can reach it
      fail("write", error);
    }
    sent += static_cast<std::size_t>(wrote);
  }
  pending_.clear();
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

void OutputFile::prepare() {
  if (mode_ == Mode::stream) {
    send(false);
    return;
  }
  if (writeError_ != 0) {
    fail("write", writeError_);
  }
  errno = 0;
  if (std::fflush(stream_) != 0) {
    fail("write", errno != 0 ? errno : EIO);
  }
  if (std::ferror(stream_) != 0) {
    fail("write", EIO);
  }
  if (lateTemporary_) {
    makeTemporary();
  }
  if (mode_ == Mode::replace && ::fsync(::fileno(stream_)) != 0) {
    fail("write", errno);
  }
  if (mode_ == Mode::inPlace) {
    size_ = ::ftello(stream_);
    if (size_ < 0) {
      fail("write", errno);
    }
    // Reserving the room first keeps a full disk from leaving the file half-written.
    if (const int error = reserveRoom(target_, size_, extendedFrom_); error != 0) {
      fail("write", error);
    }
  }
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

void OutputFile::closeAll() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  pending_.clear();
  lateTemporary_ = false;
  if (extendedFrom_ && target_ >= 0) {
    static_cast<void>(::ftruncate(target_, *extendedFrom_));  // the reservation is taken back
  }
  extendedFrom_.reset();
  if (!temporaryName_.empty() && folder_ >= 0) {
    ::unlinkat(folder_, temporaryName_.c_str(), 0);
  }
  temporaryName_.clear();
  if (folder_ >= 0) {
    ::close(folder_);
    folder_ = -1;
  }
  if (target_ >= 0) {
    ::close(target_);
    target_ = -1;
  }
  placed_ = Placed::no;
  mode_ = Mode::closed;
  writeError_ = 0;
}

void OutputFile::abandon() {
  if (mode_ == Mode::closed) {
    return;
  }
  if (placed_ != Placed::no) {
    undo();
  }
  closeAll();
}

void OutputFile::commitTogether(const std::vector<OutputFile*>& outputs) {
  std::vector<OutputFile*> open;
  for (OutputFile* output : outputs) {
    if (output != nullptr && output->isOpen()) {
      open.push_back(output);
    }
  }
  // Those written in place go last: they are the only ones that cannot be taken back.
  std::stable_partition(open.begin(), open.end(),
                        [](const OutputFile* output) { return output->mode_ != Mode::inPlace; });
  const auto abandonAll = [&]() {
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      (*it)->abandon();
    }
  };
  try {
    for (OutputFile* output : open) {
      output->prepare();
    }
    for (OutputFile* output : open) {
      output->place();
    }
  } catch (const OutputError&) {
    abandonAll();
    throw;
  }
  for (OutputFile* output : open) {
    output->settle();
  }
}

}  // namespace tangleburr::hosts
