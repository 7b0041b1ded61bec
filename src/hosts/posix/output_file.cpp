#include "hosts/posix/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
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

void OutputFile::open(const std::string& path, bool allowStandardOutput,
                      const records::WaitReport& waiting) {
  abandon();
  path_ = path;
  const Resolved resolved =
      resolve(path == "-" && !allowStandardOutput ? "./-" : path, allowStandardOutput);
  const std::string file = joined(resolved.folder, resolved.name);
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
      if (!S_ISREG(resolved.info.st_mode)) {
        openStream(openStraight(file, S_ISFIFO(resolved.info.st_mode), waiting));
        return;
      }
      if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) {
        fail("write", errno);
      }
      struct stat place {};
      if (::stat(resolved.folder.c_str(), &place) == 0 &&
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
  stream_ = ::fdopen(descriptor, "w");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(descriptor);
    fail("write", error);
  }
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
  int fd = -1;
  if (canNameUnnamedFiles()) {
    fd = ::openat(place, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  }
  if (fd < 0 && (!canNameUnnamedFiles() || isUnsupported(errno) || errno == EISDIR)) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary = temporaryName(name, longestName);
      fd = ::openat(place, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                    0600);
      if (fd < 0 && errno != EEXIST) {
        break;
      }
    }
  }
  const auto giveUp = [&]() {
    const int error = errno;
    if (fd >= 0) {
      ::close(fd);
    }
    if (!temporary.empty()) {
      ::unlinkat(place, temporary.c_str(), 0);
    }
    ::close(place);
    errno = error;
    return false;
  };
  if (fd < 0) {
    return giveUp();
  }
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
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    return giveUp();
  }
  folder_ = place;
  longestName_ = longestName;
  name_ = name;
  temporaryName_ = temporary;
  replacesExisting_ = old != nullptr;
  mode_ = Mode::replace;
  return true;
}

void OutputFile::openInPlace(const std::string& file) {
  const int target = ::open(file.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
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

void OutputFile::writeLineByLine() {
  if (mode_ == Mode::stream) {
    std::setvbuf(stream_, nullptr, _IOLBF, BUFSIZ);
  }
}

void OutputFile::write(std::string_view bytes) {
  if (stream_ == nullptr || bytes.empty()) {
    return;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) {
    return;
  }
  const int error = errno != 0 ? errno : EIO;
  if (mode_ == Mode::stream) {
    abandon();
    fail("write", error);
  }
  if (writeError_ == 0) {
    writeError_ = error;  // reported at the commit, with its own cause
  }
}

void OutputFile::prepare() {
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
  if (mode_ == Mode::replace && ::fsync(::fileno(stream_)) != 0) {
    fail("write", errno);
  }
  if (mode_ == Mode::inPlace) {
    size_ = ::ftello(stream_);
    if (size_ < 0) {
      fail("write", errno);
    }
    // Reserving the room first keeps a full disk from leaving the file half-written.
    if (size_ > 0 && ::fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, size_) != 0 &&
        !isUnsupported(errno)) {
      fail("write", errno);
    }
  }
}

void OutputFile::place() {
  if (mode_ == Mode::stream) {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    mode_ = Mode::closed;
    if (std::fclose(stream) != 0) {
      fail("write", errno);
    }
    return;
  }
  if (mode_ == Mode::inPlace) {
    const int aside = ::fileno(stream_);
    std::vector<char> buffer(1 << 16);
    off_t done = 0;
    int error = 0;
    while (error == 0 && done < size_) {
      const ssize_t got = ::pread(aside, buffer.data(), buffer.size(), done);
      if (got <= 0) {
        error = got < 0 ? errno : EIO;
        break;
      }
      for (ssize_t put = 0; put < got;) {
        const ssize_t wrote =
            ::pwrite(target_, buffer.data() + put, static_cast<std::size_t>(got - put), done + put);
        if (wrote < 0 && errno == EINTR) {
          continue;
        }
        if (wrote <= 0) {
          error = wrote < 0 ? errno : EIO;
          break;
        }
        put += wrote;
      }
      done += got;
    }
    if (error == 0 && ::ftruncate(target_, size_) != 0) {
      error = errno;
    }
    if (error == 0 && ::fsync(target_) != 0) {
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
    fail("write", errno);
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
