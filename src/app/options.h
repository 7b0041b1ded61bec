#pragma once
// The command line: the options (declared once, in option_table.cpp), what they set, and the
// reading of them.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/scaling.h"

namespace tangleburr::app {

inline constexpr int kSmallestPace = 1;
inline constexpr int kLargestPace = 1000;
inline constexpr int kLargestScale = 16;

// How the run is played and shown: its pace, the window's size and look, and the window's aids
// to the player. A dropped demo is watched with these too.
struct PlayOptions {
  int pace = 60;
  bool paceGiven = false;  // --pace was given: the remembered pace does not apply
  std::optional<int> scale;
  std::optional<hosts::Scaling> scaling;  // none: as remembered, or fit
  bool fullscreen = false;
  bool catchTaps = false;  // each key code stays in the latch for at least one latch read
  bool focusPause = true;  // leaving the window freezes the game
  bool calm = false;       // the picture shown holds each lit pixel's colour (no flicker)
  // --bind's values for this run ("up=W,Keypad 8"), in order; read by the window's bindings.
  std::vector<std::string> bindings;
  std::optional<std::string> turning;  // absolute, two-keys or one-switch; none: as remembered
};

struct Options {
  std::optional<std::string> record;
  std::optional<std::string> playback;
  std::optional<std::string> trace;
  std::optional<std::string> screenshot;
  std::optional<float> timeOfDay;
  std::optional<std::uint32_t> stopAt;  // the playback's last tick (0: none)
  std::optional<std::string> clip;
  // --race: the demo (or run link) raced in live play, its snake drawn as a ghost.
  std::optional<std::string> race;
  std::optional<std::uint32_t> clipFrom;  // the clip's first tick
  int clipScale = 2;
  bool headless = false;
  PlayOptions play;
  // --verify: the demo whose verdict is printed, and the limits of its replay.
  std::optional<std::string> verify;
  std::uint32_t maxTicks = 10'000'000;
  int maxSeconds = 30;
  // --check-verdict: the signed verdict to check, and the board's public key.
  std::optional<std::string> checkVerdict;
  std::optional<std::string> boardKey;
  // --board: the score board that the end screen's key sends a run to (remembered).
  std::optional<std::string> board;
  // --player: the name that runs sent to the board go under (remembered).
  std::optional<std::string> player;
  bool help = false;
  bool version = false;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an option's value is, and so how it is read and checked.
enum class OptionKind {
  flag,      // no value
  demo,      // a demo's file name or a run link
  text,      // a file to read that is no demo, or a value given as text
  output,    // a file to write: not empty, not standard output
  outputOr,  // a file to write, or '-' for standard output
  number,    // a whole number from `smallest` to `largest`, in plain decimal digits
  seconds,   // a time of day, as a demo gives it
  choice,    // one of the words of `value`, separated by '|'
};

// Where an option does something: in live play in the window, watching a demo in the window,
// headless playback, the web page (from its address's query).
enum OptionHosts : unsigned {
  kLive = 1U,
  kWatching = 2U,
  kHeadless = 4U,
  kPage = 8U,
  kInWindow = kLive | kWatching,
  kPlayback = kWatching | kHeadless,
};

// An option's value as read: the text, and the number or seconds that it gives for those kinds.
struct OptionValue {
  std::string text;
  int number = 0;
  float seconds = 0.0F;
};

struct OptionEntry {
  std::string_view name = {};       // "--pace"
  std::string_view shortName = {};  // "-h", or nothing
  OptionKind kind = OptionKind::flag;
  std::string_view value =
      {};            // as --help shows it: "N", "FILE", "fit|integer|square"; none for a flag
  int smallest = 0;  // a number's range
  int largest = 0;
  std::string_view byDefault = {};  // the value meant when the option is not given, if one is
  unsigned hosts = 0;               // OptionHosts
  std::string_view needs = {};      // an option without which this one is refused
  bool repeatable = false;          // may be given more than once
  // --help's lines for it, '\n' between them, as the help shows them beside the option.
  std::string_view help = {};
  // The manual page's paragraph for it (roff, the lines after the option's own).
  std::string_view manual = {};
  void (*store)(Options&, const OptionValue&) = nullptr;
};

// Every option, in the order that --help and the manual list them.
std::span<const OptionEntry> optionTable();
// The entry named `name` (its long or short name), or nothing.
const OptionEntry* findOption(std::string_view name);
// The entry of the option named `name`, which is in the table, without its texts (help,
// manual): for reading its value where nothing else of the table is needed.
const OptionEntry& optionRules(std::string_view name);

// Throws UsageError with a one-line reason.
Options parseOptions(const std::vector<std::string>& arguments);

// The value of --time-of-day and of --pace, read as parseOptions reads it: UsageError with the
// same reason when it is not good.
float timeOfDayOption(const std::string& text);
int paceOption(const std::string& text);

std::string helpText();
std::string versionText();

}  // namespace tangleburr::app
