#include "platform/demo_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/termination_signals.h"
#include "records/run_link.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {

records::Demo readDemoFile(const std::string& path, const records::WaitReport& waiting) {
  if (path.empty()) {
    throw records::DemoError(records::kEmptyDemoName);
  }
  // Never blocking: a FIFO with no writer or a terminal is waited for here, where the wait can
  // be reported and ended.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    throw records::DemoError(records::shownName(path) + ": cannot open: " + std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw records::DemoError(records::shownName(path) +
                             ": not a demo file: " + std::strerror(EISDIR));
  }
  const std::string waitingFor =
      (S_ISFIFO(info.st_mode) ? "a writer of the FIFO " : "input from ") +
      records::shownName(path) + " (the demo to play)";
  // Until something arrives on a FIFO, a read would find its end: the first writer is waited for.
  bool waitBeforeReading = S_ISFIFO(info.st_mode);
  // Read a piece at a time, so that memory holds the events and never the text, and a file that
  // is no demo (/dev/zero, /dev/urandom) is refused at its first bad byte.
  records::DemoParser parser(path);
  std::vector<char> chunk(1 << 16);
  try {
    for (;;) {
      // An input that keeps coming never waits, so the signals are looked at here too.
      TerminationSignals::endProgramIfReceived();
      if (waitBeforeReading) {
        pollfd ready{fd, POLLIN, 0};
        const int count = ::poll(&ready, 1, 100);
        if (count < 0 && errno != EINTR) {
          const int error = errno;
          throw records::DemoError(records::shownName(path) +
                                   ": cannot read: " + std::strerror(error));
        }
        if (count <= 0) {
          if (waiting) {
            waiting(waitingFor);
          }
          continue;
        }
        waitBeforeReading = false;
      }
      const ssize_t count = ::read(fd, chunk.data(), chunk.size());
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitBeforeReading = true;
        continue;
      }
      if (count < 0) {
        const int error = errno;
        throw records::DemoError(records::shownName(path) +
                                 ": cannot read: " + std::strerror(error));
      }
      if (count == 0) {
        break;
      }
      parser.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return parser.finish();
}

records::Demo readDemoOrLink(const std::string& name, const records::WaitReport& waiting) {
  struct stat info {};
  if (records::isRunLink(name) && ::stat(name.c_str(), &info) != 0) {
    return records::readRunLink(name);
  }
  return readDemoFile(name, waiting);
}

}  // namespace tangleburr::hosts
