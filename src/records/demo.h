#pragma once
// Demo files: the keyboard's input to one run, enough to replay it exactly.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/time_of_day.h"

namespace tangleburr::records {

inline constexpr std::uint32_t kLargestDemoTick = 2147483647;
inline constexpr std::size_t kLongestDemoLine = 4096;
// The most bytes a demo may hold, comments included: 64 MiB, so at most some eight million key
// events (64 MB in memory). A recorded run of a day of keys held down stays well below it; an
// endless input (a pipe that never ends) is refused when it gets there.
inline constexpr std::size_t kLargestDemo = std::size_t{64} << 20;
// The problem with a demo named by an empty string (--playback '', the page's ?demo=): there is
// no file to read.
inline constexpr const char* kEmptyDemoName = "cannot read a demo: the file name is empty";

struct DemoEvent {
  std::uint32_t tick;  // delivered before the latch read of this tick
  std::uint8_t byte;
};

// How a run was played, as the program that recorded it knew it. None of it changes a replay,
// and a demo from a program that did not record it has none of it: each fact is then unknown.
// It is kept in comment lines ("# played ..."), which every reader of the format skips, so such
// a demo still plays in any program that reads demos.
struct PlayedWith {
  // Where the time of day that seeds the generator came from: the clock at the start, a value
  // that the player chose (--time-of-day), or a score board's seed of the day.
  enum class TimeOfDayFrom { clock, chosen, daily };
  struct PaceChange {
    std::uint32_t tick;  // the pace holds from this tick's pause on
    int pace;
    bool operator==(const PaceChange&) const = default;
  };
  std::optional<int> pace;  // ticks a second at the run's start
  std::vector<PaceChange> paceChanges;
  // The input aids that were on ("catch-taps", ...); empty when none was.
  std::optional<std::vector<std::string>> aids;
  std::optional<TimeOfDayFrom> timeOfDayFrom;

  bool operator==(const PlayedWith&) const = default;
};

struct Demo {
  float timeOfDay = 0;
  std::vector<DemoEvent> events;
  std::optional<std::uint32_t> endTick;
  PlayedWith playedWith;
};

// The names of PlayedWith::TimeOfDayFrom as demos, verdicts and the board write them.
const char* timeOfDayFromName(PlayedWith::TimeOfDayFrom from);

// A demo that breaks the format; what() names the file, the line and the problem.
class DemoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a demo as its bytes arrive, and refuses it at the first byte or line that breaks the
// format; `name` is used in messages. It keeps the events and one line, never the whole text.
class DemoParser {
 public:
  explicit DemoParser(std::string name);

  void feed(std::string_view bytes);  // throws DemoError
  Demo finish();                      // throws DemoError; the parser is spent

 private:
  [[noreturn]] void fail(const std::string& problem) const;
  void endLine();
  void handleLine();
  void handlePlayedWith(const std::vector<std::string_view>& fields);
  std::uint32_t wholeNumber(std::string_view field, std::uint32_t smallest, std::uint32_t largest,
                            const char* what) const;

  std::string name_;
  Demo demo_;
  std::string line_;             // the line so far, without a CR that may come before its LF
  bool carriageReturn_ = false;  // a CR was the line's last byte
  std::size_t lines_ = 0;        // lines ended so far
  std::size_t bytes_ = 0;        // bytes fed so far
  bool empty_ = true;
  bool haveTimeOfDay_ = false;
  bool ended_ = false;
  std::uint32_t lastTick_ = 1;
};

// Reads a whole demo; `name` is used in messages.
Demo parseDemo(std::string_view text, const std::string& name);

std::string formatDemo(const Demo& demo);

}  // namespace tangleburr::records
