#pragma once
// The window's remembered settings: its size and place, whether it was in full screen, the
// scaling, the pace last set with the pace keys and the score board last named, kept from one run
// to the next in a small text file, and calm colours, which the player sets there. Nothing of the
// game is kept. The file reads
//
//     # TANGLEBURR keeps the window's size and full-screen state here between runs.
//     window 1280 960
//     fullscreen no
//     position 320 32
//     scaling fit
//     pace 70
//     calm yes
//     board http://127.0.0.1:8080/
//     turning two-keys
//     bind up=W,Keypad 8,pad:dpup
//     bind left=A
//
// Blank lines and lines starting with '#' are ignored; a line left out keeps the default. A line
// of a setting this program does not know (a newer one's: a name of lowercase letters, digits
// and '-' or '_', then anything without control characters) is ignored and written back as it
// was. Anything else, a known setting's bad value or a second line of one (but bind) included,
// makes the whole file count as corrupt. A bind line is kept as it is written; the window reads
// it as --bind's value, and a bad one is told and left out (live_host/bindings.h).

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/scaling.h"
#include "live_host/turning.h"
#include "picture/window_size.h"

namespace tangleburr::hosts {

struct RememberedWindow {
  std::optional<WindowSize> size = std::nullopt;  // of the window's inside, when not in full screen
  std::optional<bool> fullscreen = std::nullopt;
  // Where the window's inside was, in the desktop's coordinates, when not in full screen.
  std::optional<WindowPosition> position = std::nullopt;
  std::optional<Scaling> scaling = std::nullopt;
  std::optional<int> pace = std::nullopt;  // as last set with the pace keys
  bool calm = false;  // calm colours, as --calm: the player writes "calm yes" here
  // The lines of settings that this program does not know, as they were, kept for the program
  // that wrote them.
  std::vector<std::string> otherLines = {};
  std::optional<std::string> board = std::nullopt;  // the score board's address, as --board set it
  std::optional<std::string> player =
      std::nullopt;  // the name runs go to it under, as --player set it
  std::optional<Turning> turning = std::nullopt;  // as last chosen
  // The player's own bindings, a line each, as --bind takes them ("up=W,Keypad 8").
  std::vector<std::string> bindings = {};
  bool operator==(const RememberedWindow&) const = default;
};

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest window side the file may name; the display cuts it down further. A position lies
// within this much of the desktop's origin either way.
inline constexpr int kLargestRememberedSide = 32767;
// The pace's range, as on the command line.
inline constexpr int kSlowestRememberedPace = 1;
inline constexpr int kFastestRememberedPace = 1000;
// A settings file is small: a longer one is not one of ours.
inline constexpr std::size_t kLargestSettingsFile = 4096;

// One setting of the file.
struct SettingEntry {
  std::string_view name = {};
  std::string_view values = {};   // as the manual shows them: "W H", "yes|no"
  std::string_view example = {};  // its values as a line of the file may give them
  // What it keeps and what a file without it means, for the manual page (roff).
  std::string_view help = {};
  std::string (*takes)() = nullptr;  // what its values may be, for the message when they are not
  // Reads the line's values (the words after the name) into `settings`; false when they are not
  // what the setting takes.
  bool (*read)(std::span<const std::string_view> values, RememberedWindow& settings) = nullptr;
  // The values of its line, when `settings` has one to write.
  std::optional<std::string> (*write)(const RememberedWindow& settings) = nullptr;
  // A setting of many lines (bind): the values of each; its read is called for each line.
  std::vector<std::string> (*writeLines)(const RememberedWindow& settings) = nullptr;
};

// Every setting, in the order that the file is written.
std::span<const SettingEntry> settingTable();

// Throws SettingsError naming the line at fault.
RememberedWindow parseSettings(std::string_view text);
// The known settings, then the other lines as far as the whole stays within
// kLargestSettingsFile.
std::string formatSettings(const RememberedWindow& settings);

}  // namespace tangleburr::hosts
