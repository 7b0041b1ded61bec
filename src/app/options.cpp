#include "app/options.h"

#include <algorithm>
#include <set>
#include <utility>

#include "records/clip.h"
#include "records/demo.h"
#include "records/shown_name.h"
#include "records/time_of_day.h"

#ifndef TANGLEBURR_VERSION
#define TANGLEBURR_VERSION "0"
#endif

namespace tangleburr::app {
namespace {

// Plain decimal digits, leading zeros as many as given.
int wholeNumberOption(const std::string& name, const std::string& value, int smallest,
                      int largest) {
  const bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
  long long number = -1;
  if (digits) {
    number = 0;
    for (const char c : value) {
      number = std::min(number * 10 + (c - '0'), static_cast<long long>(largest) + 1);
    }
  }
  if (number < smallest || number > largest) {
    throw UsageError(name + " takes a whole number from " + std::to_string(smallest) + " to " +
                     std::to_string(largest) + ", not '" + records::shownName(value) + "'");
  }
  return static_cast<int>(number);
}

std::string shownOption(const std::string& name) { return records::shownName(name); }

// The options that need, exclude or bound one another, once all are read; `seen` holds the
// names given.
void checkCombinations(const Options& options, const std::set<std::string>& seen) {
  if (options.headless && !options.playback) {
    throw UsageError("--headless needs --playback FILE");
  }
  for (const auto& [given, option] :
       {std::pair{options.stopAt.has_value(), "--stop-at"}, {options.clip.has_value(), "--clip"}}) {
    if (given && !options.playback) {
      throw UsageError(std::string(option) + " needs --playback FILE");
    }
  }
  if (!options.clip && (options.clipFrom || seen.contains("--clip-scale"))) {
    throw UsageError(std::string(options.clipFrom ? "--from" : "--clip-scale") +
                     " needs --clip FILE");
  }
  if (options.clipFrom && options.stopAt && *options.clipFrom > *options.stopAt) {
    throw UsageError("--from " + std::to_string(*options.clipFrom) + " lies after --stop-at " +
                     std::to_string(*options.stopAt));
  }
  if (options.record && options.playback) {
    throw UsageError("--record and --playback cannot be used together");
  }
  for (const auto& [path, option] : {std::pair{&options.record, "--record"},
                                     {&options.trace, "--trace"},
                                     {&options.screenshot, "--screenshot"},
                                     {&options.clip, "--clip"}}) {
    if (*path && (*path)->empty()) {
      throw UsageError(std::string(option) + " needs a file name, not an empty one");
    }
  }
  for (const auto* path : {&options.record, &options.screenshot, &options.clip}) {
    if (*path && **path == "-") {
      throw UsageError("only --trace can write to standard output ('-')");
    }
  }
}

}  // namespace

float timeOfDayOption(const std::string& text) {
  const auto seconds = records::parseTimeOfDay(text);
  if (!seconds) {
    throw UsageError("--time-of-day takes seconds from 0 to 86399.99, not '" +
                     records::shownName(text) + "'");
  }
  return *seconds;
}

int paceOption(const std::string& text) {
  return wholeNumberOption("--pace", text, kSmallestPace, kLargestPace);
}

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i] == "-h" ? "--help" : arguments[i];
    std::optional<std::string> attached;
    if (const auto equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const auto value = [&]() -> std::string {
      if (attached) {
        return *attached;
      }
      if (i + 1 >= arguments.size()) {
        throw UsageError("option " + shownOption(name) + " needs a value");
      }
      return arguments[++i];
    };
    const auto flag = [&]() {
      if (attached) {
        throw UsageError("option " + shownOption(name) + " takes no value");
      }
    };
    if (!seen.insert(name).second && name != "--help") {  // -h -h asks for the help all the same
      throw UsageError("option " + shownOption(name) + " is given twice");
    }
    if (name == "--record") {
      options.record = value();
    } else if (name == "--playback") {
      options.playback = value();
    } else if (name == "--trace") {
      options.trace = value();
    } else if (name == "--screenshot") {
      options.screenshot = value();
    } else if (name == "--time-of-day") {
      options.timeOfDay = timeOfDayOption(value());
    } else if (name == "--pace") {
      options.pace = paceOption(value());
      options.paceGiven = true;
    } else if (name == "--scale") {
      options.scale = wholeNumberOption(name, value(), 1, kLargestScale);
    } else if (name == "--scaling") {
      const std::string text = value();
      options.scaling = hosts::scalingNamed(text);
      if (!options.scaling) {
        throw UsageError("--scaling takes fit, integer or square, not '" +
                         records::shownName(text) + "'");
      }
    } else if (name == "--stop-at") {
      // 0 is the moment right before the first tick.
      options.stopAt = static_cast<std::uint32_t>(
          wholeNumberOption(name, value(), 0, static_cast<int>(records::kLargestDemoTick)));
    } else if (name == "--from") {
      options.clipFrom = static_cast<std::uint32_t>(
          wholeNumberOption(name, value(), 1, static_cast<int>(records::kLargestDemoTick)));
    } else if (name == "--clip") {
      options.clip = value();
    } else if (name == "--clip-scale") {
      options.clipScale = wholeNumberOption(name, value(), 1, records::kLargestClipScale);
    } else if (name == "--headless") {
      flag();
      options.headless = true;
    } else if (name == "--fullscreen") {
      flag();
      options.fullscreen = true;
    } else if (name == "--catch-taps") {
      flag();
      options.catchTaps = true;
    } else if (name == "--no-focus-pause") {
      flag();
      options.focusPause = false;
    } else if (name == "--calm") {
      flag();
      options.calm = true;
    } else if (name == "--help") {
      flag();
      options.help = true;
    } else if (name == "--version") {
      flag();
      options.version = true;
    } else if (name.rfind("-", 0) == 0) {
      throw UsageError("unknown option " + shownOption(name));
    } else {
      throw UsageError("unexpected argument '" + shownOption(name) + "'");
    }
  }
  if (!options.help && !options.version) {
    checkCombinations(options, seen);
  }
  return options;
}

std::string helpText() {
  return "Usage: tangleburr [OPTION]...\n"
         "Steer a snake of single pixels around a walled playfield: eat the food, grow, and\n"
         "keep clear of the walls, the obstacles and your own tail.\n"
         "\n"
         "With no option the game is played live, in a window.\n"
         "\n"
         "  --record FILE          play live and write the keyboard input to FILE as a demo\n"
         "  --playback FILE        replay the demo FILE instead of reading the keyboard;\n"
         "                         FILE may be a shared run link (an address with #run=)\n"
         "  --headless             with --playback: no window, no pauses, as fast as possible\n"
         "  --trace FILE           write a line per game start and per tick to FILE ('-' for\n"
         "                         standard output)\n"
         "  --screenshot FILE      when the run ends, write the screen to FILE as a PNG\n"
         "  --stop-at TICK         with --playback: end the playback after that tick (0:\n"
         "                         right before the first)\n"
         "  --clip FILE            with --playback: write the run as a lossless animated\n"
         "                         WebP to FILE, a frame per tick at the pace\n"
         "  --from TICK            the clip's first tick (default 1; --stop-at its last)\n"
         "  --clip-scale N         each pixel of the clip as an N x N square, 1 to 8\n"
         "                         (default 2: 640x400)\n"
         "  --time-of-day SECONDS  seed the random generator with this time of day (0 to\n"
         "                         86399.99) instead of the clock's\n"
         "  --pace N               ticks per second, 1 to 1000 (default: as last set with\n"
         "                         Ctrl+- and Ctrl+=, or 60)\n"
         "  --scale N              window size N x 320x240, 1 to 16 (default: the size it\n"
         "                         had last time, or fit the screen)\n"
         "  --scaling fit|integer|square\n"
         "                         how the picture fills the window: the largest 4:3 (fit),\n"
         "                         whole steps only, sharp and near 4:3 (integer: 5 x 6 per\n"
         "                         pixel is exact 4:3), or square pixels at 8:5 (square);\n"
         "                         default: as last time, or fit\n"
         "  --fullscreen           start in full screen (default: as last time)\n"
         "  --catch-taps           keep each key in the game's view for at least one tick,\n"
         "                         so that quick taps and two turns in one tick count (by\n"
         "                         default they are lost, as on the PC)\n"
         "  --no-focus-pause       keep playing when the window loses the focus or is\n"
         "                         minimised\n"
         "  --calm                 calm colours: the picture shown keeps each lit pixel's\n"
         "                         colour while it stays lit, so the snake does not\n"
         "                         flicker (the game, its trace and screenshot are unchanged;\n"
         "                         'calm yes' in the settings file does the same)\n"
         "  -h, --help             show this help and exit\n"
         "  --version              show the version and exit\n"
         "\n"
         "Controls:\n"
         "  any key                leave the title screen; Shift, Ctrl and Alt alone count\n"
         "  arrow keys, keypad 8 4 6 2\n"
         "                         steer up, left, right, down\n"
         "  Escape                 on the title screen: start the game, but if it is still\n"
         "                         held when the first tick reads the keyboard, that tick\n"
         "                         ends the program (a short tap does this); during play:\n"
         "                         quit; after game over: the next game (held until it\n"
         "                         repeats, it starts the next game and then ends it)\n"
         "  Pause                  freeze the game until the next key press, which counts\n"
         "                         as a key (an arrow steers); Ctrl+Pause does nothing\n"
         "  Alt+Enter, F11         toggle full screen; Alt+Enter's Alt reaches the game as a\n"
         "                         key and so starts the game from the title screen\n"
         "  F12, Print Screen      the game's screen as a PNG in the pictures folder (the\n"
         "                         key never reaches the game)\n"
         "  F1                     show the controls over the picture; the game stands still\n"
         "                         until a key is pressed, which the game does not see\n"
         "  Ctrl+-, Ctrl+=         slower, faster: the pace a step at a time (Ctrl reaches\n"
         "                         the game; - and = do not, nor does any demo)\n"
         "  game controller        d-pad or left stick steer, A (any face button) is Space,\n"
         "                         Back is Escape, Start is Pause\n"
         "\n"
         "Watching a demo in the window (the timeline at the bottom: click or drag to go\n"
         "to a tick):\n"
         "  Space, Pause           play or pause\n"
         "  Left, Right (, .)      a tick back or on; with Shift a second, with Ctrl ten\n"
         "  Up, Down               faster, slower: x1/4, x1/2, x1 to x16, as fast as possible\n"
         "  Home, End              the start, the end\n"
         "  Page Up, Page Down     the previous, the next game\n"
         "  C                      a clip of the last ten seconds (WebP) in the pictures folder\n"
         "  F1, H                  this list on the screen\n"
         "  Escape                 stop watching\n"
         "\n"
         "Leaving the window (the focus lost or minimised) freezes the game until the\n"
         "window is back and a key is pressed. The window's size and full-screen state are\n"
         "kept in $XDG_CONFIG_HOME/tangleburr/settings (~/.config when that is unset).\n"
         "\n"
         "Exit status: 0 when the game ends normally (Escape during play, the window closed,\n"
         "the end of a demo or of a redirected standard input, SIGTERM, SIGHUP), 1 on a\n"
         "failure, 2 for a bad command line or demo file, 128+N when another signal N ended\n"
         "the run (its outputs are still written).\n";
}

std::string versionText() { return std::string("tangleburr ") + TANGLEBURR_VERSION + "\n"; }

}  // namespace tangleburr::app
