#include "platform/demo_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/windows/text.h"
#include "records/run_link.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

constexpr DWORD kLookEvery = 100;  // milliseconds between looks at a pipe that has said nothing

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { CloseHandle(handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

records::Demo readDemoFile(const std::string& path, const records::WaitReport& waiting) {
  if (path.empty()) {
    throw records::DemoError("cannot read a demo: the file name is empty");
  }
  const auto name = windows::wide(path);
  if (!name) {
    throw records::DemoError(records::shownName(path) +
                             ": cannot open: " + windows::errorText(ERROR_NO_UNICODE_TRANSLATION));
  }
  const DWORD attributes = GetFileAttributesW(name->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw records::DemoError(records::shownName(path) +
                             ": not a demo file: " + std::strerror(EISDIR));
  }
  const HANDLE opened = CreateFileW(name->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    throw records::DemoError(records::shownName(path) +
                             ": cannot open: " + windows::errorText(GetLastError()));
  }
  const Handle file(opened);
  // A named pipe that has nothing yet is waited for here, where the wait can be reported and
  // ended; a read would block.
  const bool pipe = GetFileType(file.get()) == FILE_TYPE_PIPE;
  const std::string waitingFor = "input from " + records::shownName(path) + " (the demo to play)";
  // Read a piece at a time, so that memory holds the events and never the text, and a file that
  // is no demo is refused at its first bad byte.
  records::DemoParser parser(path);
  std::vector<char> chunk(1 << 16);
  for (;;) {
    if (pipe) {
      DWORD available = 0;
      if (!PeekNamedPipe(file.get(), nullptr, 0, nullptr, &available, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) {
          break;  // its writer has gone, everything read
        }
        throw records::DemoError(records::shownName(path) +
                                 ": cannot read: " + windows::errorText(GetLastError()));
      }
      if (available == 0) {
        if (waiting) {
          waiting(waitingFor);
        }
        Sleep(kLookEvery);
        continue;
      }
    }
    DWORD count = 0;
    if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &count, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) {
        break;
      }
      throw records::DemoError(records::shownName(path) +
                               ": cannot read: " + windows::errorText(GetLastError()));
    }
    if (count == 0) {
      break;
    }
    parser.feed(std::string_view(chunk.data(), count));
  }
  return parser.finish();
}

records::Demo readDemoOrLink(const std::string& name, const records::WaitReport& waiting) {
  if (records::isRunLink(name)) {
    const auto wideName = windows::wide(name);
    if (!wideName || GetFileAttributesW(wideName->c_str()) == INVALID_FILE_ATTRIBUTES) {
      return records::readRunLink(name);
    }
  }
  return readDemoFile(name, waiting);
}

}  // namespace tangleburr::hosts
