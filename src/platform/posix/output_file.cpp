// An output's life: opened (see output_file.h for how a path is taken), written, and committed
// with the run's other outputs, all or none. Where its bytes go and how they are put in place are
// the other parts: output_path.cpp, output_refusals.cpp, output_placing.cpp, output_in_place.cpp.
#include "platform/posix/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/posix/output_parts.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

constexpr std::size_t kStreamBuffer = 1 << 16;  // a file written straight gets this much at once

}  // namespace

using namespace output_parts;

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
