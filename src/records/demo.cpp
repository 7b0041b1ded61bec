#include "records/demo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tangleburr::records {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) {
      ++i;
    }
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) {
      ++i;
    }
    if (i > start) {
      fields.push_back(line.substr(start, i - start));
    }
  }
  return fields;
}

class Reader {
 public:
  Reader(std::string name, std::size_t lineNumber) : name_(std::move(name)), line_(lineNumber) {}

  [[noreturn]] void fail(const std::string& problem) const {
    throw DemoError(name_ + ":" + std::to_string(line_) + ": " + problem);
  }

  std::uint32_t wholeNumber(std::string_view field, std::uint32_t smallest, std::uint32_t largest,
                            const char* what) const {
    if (field.empty() || !std::all_of(field.begin(), field.end(), isDigit)) {
      fail(std::string(what) + " '" + std::string(field) + "' is not a plain decimal number");
    }
    std::uint64_t value = 0;
    for (const char c : field) {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > largest) {
        fail(std::string(what) + " " + std::string(field) + " is out of range (" +
             std::to_string(smallest) + " to " + std::to_string(largest) + ")");
      }
    }
    if (value < smallest) {
      fail(std::string(what) + " " + std::string(field) + " is out of range (" +
           std::to_string(smallest) + " to " + std::to_string(largest) + ")");
    }
    return static_cast<std::uint32_t>(value);
  }

 private:
  std::string name_;
  std::size_t line_;
};

}  // namespace

Demo parseDemo(std::string_view text, const std::string& name) {
  Demo demo;
  bool haveTimeOfDay = false;
  bool ended = false;
  std::uint32_t lastTick = 1;
  std::size_t lineNumber = 0;
  std::size_t position = 0;
  if (text.empty()) {
    Reader(name, 1).fail("empty file; expected 'TANGLEBURR-DEMO 1'");
  }
  while (position < text.size()) {
    ++lineNumber;
    const Reader reader(name, lineNumber);
    auto newline = text.find('\n', position);
    const bool terminated = newline != std::string_view::npos;
    if (!terminated) {
      newline = text.size();
    }
    std::string_view line = text.substr(position, newline - position);
    position = terminated ? newline + 1 : text.size();
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.size() > kLongestDemoLine) {
      reader.fail("line longer than " + std::to_string(kLongestDemoLine) + " characters");
    }
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte > 126 || (byte < 32 && c != '\t')) {
        reader.fail("not plain ASCII text (byte " + std::to_string(byte) + ")");
      }
    }
    const auto fields = splitFields(line);
    if (lineNumber == 1) {
      if (fields.size() != 2 || fields[0] != "TANGLEBURR-DEMO" || fields[1] != "1") {
        reader.fail("not a demo: the first line must be 'TANGLEBURR-DEMO 1'");
      }
      continue;
    }
    if (fields.empty() || fields[0].front() == '#') {
      continue;
    }
    if (ended) {
      reader.fail("line after 'end'");
    }
    const std::string_view word = fields[0];
    if (!haveTimeOfDay) {
      if (word != "time-of-day") {
        reader.fail("expected 'time-of-day SECONDS' before '" + std::string(word) + "'");
      }
      if (fields.size() != 2) {
        reader.fail("'time-of-day' takes one value");
      }
      const auto value = parseTimeOfDay(fields[1]);
      if (!value) {
        reader.fail("time of day '" + std::string(fields[1]) +
                    "' is not a number from 0 to 86399.99");
      }
      demo.timeOfDay = *value;
      haveTimeOfDay = true;
    } else if (word == "key") {
      if (fields.size() != 3) {
        reader.fail("'key' takes a tick and a byte");
      }
      const auto tick = reader.wholeNumber(fields[1], 1, kLargestDemoTick, "tick");
      const auto byte = reader.wholeNumber(fields[2], 0, 255, "byte");
      if (tick < lastTick) {
        reader.fail("tick " + std::to_string(tick) + " comes before tick " +
                    std::to_string(lastTick) + " of an earlier line");
      }
      lastTick = tick;
      demo.events.push_back(DemoEvent{tick, static_cast<std::uint8_t>(byte)});
    } else if (word == "end") {
      if (fields.size() != 2) {
        reader.fail("'end' takes a tick");
      }
      const auto tick = reader.wholeNumber(fields[1], 1, kLargestDemoTick, "tick");
      if (tick < lastTick) {
        reader.fail("end tick " + std::to_string(tick) + " comes before tick " +
                    std::to_string(lastTick) + " of an earlier line");
      }
      demo.endTick = tick;
      ended = true;
    } else if (word == "time-of-day") {
      reader.fail("a second 'time-of-day'");
    } else {
      reader.fail("unknown word '" + std::string(word) + "'");
    }
  }
  if (!haveTimeOfDay) {
    Reader(name, lineNumber).fail("no 'time-of-day' line");
  }
  return demo;
}

Demo readDemoFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw DemoError(path + ": cannot open: " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw DemoError(path + ": not a demo file: " + std::strerror(EISDIR));
  }
  std::string contents;
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      const int error = errno;
      ::close(fd);
      throw DemoError(path + ": cannot read: " + std::strerror(error));
    }
    if (count == 0) {
      break;
    }
    contents.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return parseDemo(contents, path);
}

std::string formatDemo(const Demo& demo) {
  std::string text = "TANGLEBURR-DEMO 1\ntime-of-day " + formatTimeOfDay(demo.timeOfDay) + "\n";
  for (const DemoEvent& event : demo.events) {
    text += "key " + std::to_string(event.tick) + " " + std::to_string(event.byte) + "\n";
  }
  if (demo.endTick) {
    text += "end " + std::to_string(*demo.endTick) + "\n";
  }
  return text;
}

}  // namespace tangleburr::records
