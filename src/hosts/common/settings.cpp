#include "hosts/common/settings.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "hosts/common/line_fields.h"

namespace tangleburr::hosts {
namespace {

std::optional<int> side(std::string_view word, int smallest) {
  int value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size() || word.front() == '-' ||
      value < smallest || value > kLargestRememberedSide) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> wholeNumber(std::string_view word, int smallest, int largest) {
  if (word.empty()) {
    return std::nullopt;
  }
  const bool negative = word.front() == '-' && smallest < 0;
  const std::string_view digits = negative ? word.substr(1) : word;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || digits.front() == '-' || digits.front() == '+' || error != std::errc{} ||
      end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  value = negative ? -value : value;
  if (value < smallest || value > largest) {
    return std::nullopt;
  }
  return value;
}

// Whether `line` is the line of a setting that some other version of the program knows: a
// name of lowercase letters, digits, '-' and '_' that begins with a letter, then anything without
// control characters.
bool isOtherSetting(std::string_view line, std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') {
    return false;
  }
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
      return false;
    }
  }
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

// A word of the file as a message may show it: at most 40 characters, anything but printable
// ASCII as '?'.
std::string printable(std::string_view word) {
  std::string shown(word.substr(0, 40));
  for (char& c : shown) {
    if (c < ' ' || c > '~') {
      c = '?';
    }
  }
  return shown;
}

}  // namespace

RememberedWindow parseSettings(std::string_view text) {
  if (text.size() > kLargestSettingsFile) {
    throw SettingsError("longer than " + std::to_string(kLargestSettingsFile) + " bytes");
  }
  RememberedWindow settings;
  bool calmSeen = false;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const auto words = lineFields(line);
    if (words.empty() || words.front().front() == '#') {
      continue;
    }
    const auto fault = [&](const std::string& what) {
      return SettingsError("line " + std::to_string(number) + ": " + what);
    };
    if (words.front() == "window") {
      if (settings.size) {
        throw fault("a second window line");
      }
      const auto width = words.size() == 3 ? side(words[1], kSmallestWindowWidth) : std::nullopt;
      const auto height = words.size() == 3 ? side(words[2], kSmallestWindowHeight) : std::nullopt;
      if (!width || !height) {
        throw fault("window takes a width from " + std::to_string(kSmallestWindowWidth) +
                    " and a height from " + std::to_string(kSmallestWindowHeight) + " to " +
                    std::to_string(kLargestRememberedSide));
      }
      settings.size = WindowSize{*width, *height};
    } else if (words.front() == "fullscreen") {
      if (settings.fullscreen) {
        throw fault("a second fullscreen line");
      }
      if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
        throw fault("fullscreen takes yes or no");
      }
      settings.fullscreen = words[1] == "yes";
    } else if (words.front() == "calm") {
      if (calmSeen) {
        throw fault("a second calm line");
      }
      if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
        throw fault("calm takes yes or no");
      }
      settings.calm = words[1] == "yes";
      calmSeen = true;
    } else if (words.front() == "position") {
      if (settings.position) {
        throw fault("a second position line");
      }
      const auto x = words.size() == 3
                         ? wholeNumber(words[1], -kLargestRememberedSide, kLargestRememberedSide)
                         : std::nullopt;
      const auto y = words.size() == 3
                         ? wholeNumber(words[2], -kLargestRememberedSide, kLargestRememberedSide)
                         : std::nullopt;
      if (!x || !y) {
        throw fault("position takes an x and a y from -" + std::to_string(kLargestRememberedSide) +
                    " to " + std::to_string(kLargestRememberedSide));
      }
      settings.position = WindowPosition{*x, *y};
    } else if (words.front() == "scaling") {
      if (settings.scaling) {
        throw fault("a second scaling line");
      }
      const auto scaling = words.size() == 2 ? scalingNamed(words[1]) : std::nullopt;
      if (!scaling) {
        throw fault("scaling takes fit, integer or square");
      }
      settings.scaling = scaling;
    } else if (words.front() == "pace") {
      if (settings.pace) {
        throw fault("a second pace line");
      }
      const auto pace = words.size() == 2
                            ? wholeNumber(words[1], kSlowestRememberedPace, kFastestRememberedPace)
                            : std::nullopt;
      if (!pace) {
        throw fault("pace takes a number of ticks a second from " +
                    std::to_string(kSlowestRememberedPace) + " to " +
                    std::to_string(kFastestRememberedPace));
      }
      settings.pace = pace;
    } else if (isOtherSetting(line, words.front())) {
      settings.otherLines.emplace_back(line);  // a newer program's: kept for it
    } else {
      throw fault("not a setting: '" + printable(words.front()) + "'");
    }
  }
  return settings;
}

std::string formatSettings(const RememberedWindow& settings) {
  std::string text =
      "# TANGLEBURR keeps the window's size and full-screen state here between runs.\n";
  if (settings.size) {
    text += "window " + std::to_string(settings.size->width) + " " +
            std::to_string(settings.size->height) + "\n";
  }
  if (settings.fullscreen) {
    text += std::string("fullscreen ") + (*settings.fullscreen ? "yes" : "no") + "\n";
  }
  if (settings.calm) {
    text += "calm yes\n";
  }
  if (settings.position) {
    text += "position " + std::to_string(settings.position->x) + " " +
            std::to_string(settings.position->y) + "\n";
  }
  if (settings.scaling) {
    text += "scaling " + std::string(scalingName(*settings.scaling)) + "\n";
  }
  if (settings.pace) {
    text += "pace " + std::to_string(*settings.pace) + "\n";
  }
  for (const std::string& line : settings.otherLines) {
    if (text.size() + line.size() + 1 > kLargestSettingsFile) {
      break;
    }
    text += line + "\n";
  }
  return text;
}

std::optional<std::string> settingsPath(const char* xdgConfigHome, const char* home) {
  // A relative $XDG_CONFIG_HOME is ignored: the XDG base directories are absolute paths only.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + "/tangleburr/settings";
  }
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.config/tangleburr/settings";
  }
  return std::nullopt;
}

}  // namespace tangleburr::hosts
