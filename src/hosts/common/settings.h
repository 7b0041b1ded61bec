#pragma once
// The window's remembered settings: its size and whether it was in full screen, kept from one
// run to the next in a small text file, and calm colours, which the player writes there. Nothing
// of the game is kept. The file reads
//
//     # TANGLEBURR keeps the window's size and full-screen state here between runs.
//     window 1280 960
//     fullscreen no
//     calm yes
//
// Blank lines and lines starting with '#' are ignored; a line left out keeps the default.
// Anything else makes the whole file count as corrupt.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "hosts/common/window_size.h"

namespace tangleburr::hosts {

struct RememberedWindow {
  std::optional<WindowSize> size;  // of the window's inside, when not in full screen
  std::optional<bool> fullscreen;
  bool calm = false;  // the calm picture, as --calm (written only when on)
  bool operator==(const RememberedWindow&) const = default;
};

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest window side the file may name; the display cuts it down further.
inline constexpr int kLargestRememberedSide = 32767;
// A settings file is small: a longer one is not one of ours.
inline constexpr std::size_t kLargestSettingsFile = 4096;

// Throws SettingsError naming the line at fault.
RememberedWindow parseSettings(std::string_view text);
std::string formatSettings(const RememberedWindow& settings);

// Where the file lives: "tangleburr/settings" under $XDG_CONFIG_HOME when that is an absolute
// path, else under $HOME/.config; nothing when neither is known.
std::optional<std::string> settingsPath(const char* xdgConfigHome, const char* home);

}  // namespace tangleburr::hosts
