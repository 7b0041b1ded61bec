#include "records/demo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "records/shown_name.h"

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

constexpr int kLargestPace = 1000000;  // a fact of a demo, not an option: read it generously

// A whole number from 0 to `largest`, or nothing.
std::optional<std::uint32_t> plainNumber(std::string_view field, std::uint32_t largest) {
  if (field.empty() || field.size() > 10 || !std::all_of(field.begin(), field.end(), isDigit)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : field) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > largest) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool isAidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || isDigit(c) || c == '-';
  });
}

}  // namespace

const char* timeOfDayFromName(PlayedWith::TimeOfDayFrom from) {
  switch (from) {
    case PlayedWith::TimeOfDayFrom::clock:
      return "clock";
    case PlayedWith::TimeOfDayFrom::chosen:
      return "chosen";
    case PlayedWith::TimeOfDayFrom::daily:
      return "daily";
  }
  return "clock";
}

DemoParser::DemoParser(std::string name) : name_(std::move(name)) {
  line_.reserve(kLongestDemoLine);
}

void DemoParser::fail(const std::string& problem) const {
  throw DemoError(shownName(name_) + ":" + std::to_string(lines_ + 1) + ": " + problem);
}

void DemoParser::feed(std::string_view bytes) {
  if (!bytes.empty()) {
    empty_ = false;
  }
  for (const char c : bytes) {
    if (++bytes_ > kLargestDemo) {
      fail("the demo goes on past " + std::to_string(kLargestDemo) +
           " bytes, the most that a demo may hold");
    }
    if (c == '\n') {
      endLine();
      continue;
    }
    if (carriageReturn_) {
      fail("not plain ASCII text (byte 13)");  // a CR only counts right before an LF
    }
    if (c == '\r') {
      carriageReturn_ = true;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 126 || (byte < 32 && c != '\t')) {
      fail("not plain ASCII text (byte " + std::to_string(byte) + ")");
    }
    if (line_.size() == kLongestDemoLine) {
      fail("line longer than " + std::to_string(kLongestDemoLine) + " characters");
    }
    line_ += c;
  }
}

void DemoParser::endLine() {
  handleLine();
  line_.clear();
  carriageReturn_ = false;
  ++lines_;
}

Demo DemoParser::finish() {
  if (empty_) {
    fail("empty file; expected 'TANGLEBURR-DEMO 1'");
  }
  if (!line_.empty() || carriageReturn_) {
    endLine();  // the last line has no LF
  }
  if (!haveTimeOfDay_) {
    --lines_;  // named as the last line read
    fail("no 'time-of-day' line");
  }
  return std::move(demo_);
}

std::uint32_t DemoParser::wholeNumber(std::string_view field, std::uint32_t smallest,
                                      std::uint32_t largest, const char* what) const {
  if (field.empty() || !std::all_of(field.begin(), field.end(), isDigit)) {
    fail(std::string(what) + " '" + std::string(field) + "' is not a plain decimal number");
  }
  std::uint64_t value = 0;
  for (const char c : field) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > largest) {
      break;
    }
  }
  if (value < smallest || value > largest) {
    fail(std::string(what) + " " + std::string(field) + " is out of range (" +
         std::to_string(smallest) + " to " + std::to_string(largest) + ")");
  }
  return static_cast<std::uint32_t>(value);
}

void DemoParser::handleLine() {
  const auto fields = splitFields(line_);
  if (lines_ == 0) {
    if (fields.size() != 2 || fields[0] != "TANGLEBURR-DEMO" || fields[1] != "1") {
      fail("not a demo: the first line must be 'TANGLEBURR-DEMO 1'");
    }
    return;
  }
  if (fields.empty() || fields[0].front() == '#') {
    if (fields.size() >= 2 && fields[0] == "#" && fields[1] == "played") {
      handlePlayedWith(fields);
    }
    return;
  }
  if (ended_) {
    fail("line after 'end'");
  }
  const std::string_view word = fields[0];
  if (!haveTimeOfDay_) {
    if (word != "time-of-day") {
      fail("expected 'time-of-day SECONDS' before '" + std::string(word) + "'");
    }
    if (fields.size() != 2) {
      fail("'time-of-day' takes one value");
    }
    const auto value = parseTimeOfDay(fields[1]);
    if (!value) {
      fail("time of day '" + std::string(fields[1]) + "' is not a number from 0 to 86399.99");
    }
    demo_.timeOfDay = *value;
    haveTimeOfDay_ = true;
  } else if (word == "key") {
    if (fields.size() != 3) {
      fail("'key' takes a tick and a byte");
    }
    const auto tick = wholeNumber(fields[1], 1, kLargestDemoTick, "tick");
    const auto byte = wholeNumber(fields[2], 0, 255, "byte");
    if (tick < lastTick_) {
      fail("tick " + std::to_string(tick) + " comes before tick " + std::to_string(lastTick_) +
           " of an earlier line");
    }
    lastTick_ = tick;
    demo_.events.push_back(DemoEvent{tick, static_cast<std::uint8_t>(byte)});
  } else if (word == "end") {
    if (fields.size() != 2) {
      fail("'end' takes a tick");
    }
    const auto tick = wholeNumber(fields[1], 1, kLargestDemoTick, "tick");
    if (tick < lastTick_) {
      fail("end tick " + std::to_string(tick) + " comes before tick " + std::to_string(lastTick_) +
           " of an earlier line");
    }
    demo_.endTick = tick;
    ended_ = true;
  } else if (word == "time-of-day") {
    fail("a second 'time-of-day'");
  } else {
    fail("unknown word '" + std::string(word) + "'");
  }
}

// A comment line "# played WHAT ..." states a fact of how the run was played. It stays a comment:
// one that this reader does not understand is skipped like any other, and so is a second
// statement of a fact already stated (the first one holds).
void DemoParser::handlePlayedWith(const std::vector<std::string_view>& fields) {
  PlayedWith& played = demo_.playedWith;
  const std::size_t count = fields.size();
  const std::string_view what = count > 2 ? fields[2] : std::string_view{};
  if (what == "pace" && (count == 4 || count == 6)) {
    const auto pace = plainNumber(fields[3], kLargestPace);
    if (!pace || *pace == 0) {
      return;
    }
    if (count == 4) {
      if (!played.pace && played.paceChanges.empty()) {
        played.pace = static_cast<int>(*pace);
      }
      return;
    }
    const auto tick = plainNumber(fields[5], kLargestDemoTick);
    if (fields[4] != "from" || !tick || *tick == 0) {
      return;
    }
    if (played.paceChanges.empty() || played.paceChanges.back().tick <= *tick) {
      played.paceChanges.push_back({*tick, static_cast<int>(*pace)});
    }
  } else if (what == "aids" && count >= 4 && !played.aids) {
    std::vector<std::string> aids;
    if (!(count == 4 && fields[3] == "none")) {
      for (std::size_t i = 3; i < count; ++i) {
        if (!isAidName(fields[i]) || fields[i] == "none") {
          return;
        }
        aids.emplace_back(fields[i]);
      }
    }
    played.aids = std::move(aids);
  } else if (what == "time-of-day" && count == 4 && !played.timeOfDayFrom) {
    for (const auto from : {PlayedWith::TimeOfDayFrom::clock, PlayedWith::TimeOfDayFrom::chosen,
                            PlayedWith::TimeOfDayFrom::daily}) {
      if (fields[3] == timeOfDayFromName(from)) {
        played.timeOfDayFrom = from;
      }
    }
  }
}

Demo parseDemo(std::string_view text, const std::string& name) {
  DemoParser parser(name);
  parser.feed(text);
  return parser.finish();
}

std::string formatDemo(const Demo& demo) {
  std::string text = "TANGLEBURR-DEMO 1\n";
  const PlayedWith& played = demo.playedWith;
  if (played.pace) {
    text += "# played pace " + std::to_string(*played.pace) + "\n";
  }
  for (const PlayedWith::PaceChange& change : played.paceChanges) {
    text += "# played pace " + std::to_string(change.pace) + " from " +
            std::to_string(change.tick) + "\n";
  }
  if (played.aids) {
    text += "# played aids";
    for (const std::string& aid : *played.aids) {
      text += " " + aid;
    }
    text += played.aids->empty() ? " none\n" : "\n";
  }
  if (played.timeOfDayFrom) {
    text += std::string("# played time-of-day ") + timeOfDayFromName(*played.timeOfDayFrom) + "\n";
  }
  text += "time-of-day " + formatTimeOfDay(demo.timeOfDay) + "\n";
  // Room for every line at once, so that a long demo is not copied over and over as it grows:
  // no line is longer than "key " + the last tick + " 255\n".
  const std::size_t tickDigits =
      demo.events.empty() ? 1 : std::to_string(demo.events.back().tick).size();
  text.reserve(text.size() + demo.events.size() * (tickDigits + 9) + 16);
  for (const DemoEvent& event : demo.events) {
    text += "key " + std::to_string(event.tick) + " " + std::to_string(event.byte) + "\n";
  }
  if (demo.endTick) {
    text += "end " + std::to_string(*demo.endTick) + "\n";
  }
  return text;
}

}  // namespace tangleburr::records
