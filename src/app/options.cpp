#include "app/options.h"

#include <algorithm>
#include <map>
#include <set>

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

// "fit, integer or square" for the choice "fit|integer|square".
std::string choicesInWords(std::string_view choices) {
  std::string words;
  while (!choices.empty()) {
    const auto bar = choices.find('|');
    const std::string_view choice = choices.substr(0, bar);
    choices = bar == std::string_view::npos ? std::string_view{} : choices.substr(bar + 1);
    words += std::string(words.empty()     ? ""
                         : choices.empty() ? " or "
                                           : ", ") +
             std::string(choice);
  }
  return words;
}

bool isChoice(std::string_view choices, std::string_view text) {
  while (true) {
    const auto bar = choices.find('|');
    if (choices.substr(0, bar) == text) {
      return true;
    }
    if (bar == std::string_view::npos) {
      return false;
    }
    choices = choices.substr(bar + 1);
  }
}

// The value `text` of `entry`, read and checked as its kind says.
OptionValue readValue(const OptionEntry& entry, const std::string& text) {
  const std::string name(entry.name);
  OptionValue value{.text = text};
  switch (entry.kind) {
    case OptionKind::number:
      value.number = wholeNumberOption(name, text, entry.smallest, entry.largest);
      break;
    case OptionKind::seconds: {
      const auto seconds = records::parseTimeOfDay(text);
      if (!seconds) {
        throw UsageError(name + " takes seconds from 0 to 86399.99, not '" +
                         records::shownName(text) + "'");
      }
      value.seconds = *seconds;
      break;
    }
    case OptionKind::choice:
      if (!isChoice(entry.value, text)) {
        throw UsageError(name + " takes " + choicesInWords(entry.value) + ", not '" +
                         records::shownName(text) + "'");
      }
      break;
    case OptionKind::flag:
    case OptionKind::demo:
    case OptionKind::text:
    case OptionKind::output:
    case OptionKind::outputOr:
      break;
  }
  return value;
}

const OptionEntry& option(std::string_view name) { return *findOption(name); }

// The options that need, exclude or bound one another, once all are read; `given` holds the
// value of each option given (nothing for a flag), by its long name.
void checkCombinations(const Options& options,
                       const std::map<std::string_view, std::string>& given) {
  for (const OptionEntry& entry : optionTable()) {
    if (!entry.needs.empty() && given.contains(entry.name) && !given.contains(entry.needs)) {
      throw UsageError(std::string(entry.name) + " needs " + std::string(entry.needs) + " " +
                       std::string(option(entry.needs).value));
    }
  }
  if (options.clipFrom && options.stopAt && *options.clipFrom > *options.stopAt) {
    throw UsageError("--from " + std::to_string(*options.clipFrom) + " lies after --stop-at " +
                     std::to_string(*options.stopAt));
  }
  if (options.record && options.playback && options.headless) {
    throw UsageError(
        "--record with --playback records a run taken over in the window (P): not with "
        "--headless");
  }
  if (options.race && options.playback) {
    throw UsageError("--race and --playback cannot be used together");
  }
  if (options.race && options.timeOfDay) {
    throw UsageError("--race plays with the raced run's time of day: leave out --time-of-day");
  }
  const auto valueOf = [&](const OptionEntry& entry) -> const std::string* {
    const auto found = given.find(entry.name);
    return found == given.end() ? nullptr : &found->second;
  };
  for (const OptionEntry& entry : optionTable()) {
    const std::string* value = valueOf(entry);
    if ((entry.kind == OptionKind::output || entry.kind == OptionKind::outputOr) &&
        value != nullptr && value->empty()) {
      throw UsageError(std::string(entry.name) + " needs a file name, not an empty one");
    }
  }
  for (const OptionEntry& entry : optionTable()) {
    const std::string* value = valueOf(entry);
    if (entry.kind == OptionKind::output && value != nullptr && *value == "-") {
      throw UsageError("only --trace can write to standard output ('-')");
    }
  }
}

}  // namespace

float timeOfDayOption(const std::string& text) {
  return readValue(optionRules("--time-of-day"), text).seconds;
}

int paceOption(const std::string& text) { return readValue(optionRules("--pace"), text).number; }

Options parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::set<std::string> seen;
  std::map<std::string_view, std::string> given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> attached;
    if (const auto equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionEntry* entry = findOption(name);
    if (entry != nullptr) {
      name = entry->name;  // -h is --help
    }
    if (!seen.insert(name).second && (entry == nullptr || !entry->repeatable)) {
      throw UsageError("option " + shownOption(name) + " is given twice");
    }
    if (entry == nullptr) {
      throw UsageError(name.rfind("-", 0) == 0 ? "unknown option " + shownOption(name)
                                               : "unexpected argument '" + shownOption(name) + "'");
    }
    std::string text;
    if (entry->kind == OptionKind::flag) {
      if (attached) {
        throw UsageError("option " + shownOption(name) + " takes no value");
      }
    } else if (attached) {
      text = *attached;
    } else if (i + 1 < arguments.size()) {
      text = arguments[++i];
    } else {
      throw UsageError("option " + shownOption(name) + " needs a value");
    }
    entry->store(options, readValue(*entry, text));
    given[entry->name] = text;
  }
  if (!options.help && !options.version) {
    checkCombinations(options, given);
  }
  return options;
}

namespace {

// The options' part of the help: each option in a column of its own, its help beside it.
std::string optionsHelp() {
  constexpr std::size_t kHelpColumn = 25;
  std::string text;
  for (const OptionEntry& entry : optionTable()) {
    std::string column = "  ";
    if (!entry.shortName.empty()) {
      column += std::string(entry.shortName) + ", ";
    }
    column += entry.name;
    if (!entry.value.empty()) {
      column += " " + std::string(entry.value);
    }
    column += column.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - column.size(), ' ')
                                               : "\n" + std::string(kHelpColumn, ' ');
    std::string_view help = entry.help;
    for (auto newline = help.find('\n'); newline != std::string_view::npos;
         newline = help.find('\n')) {
      column += std::string(help.substr(0, newline + 1)) + std::string(kHelpColumn, ' ');
      help.remove_prefix(newline + 1);
    }
    text += column + std::string(help) + "\n";
  }
  return text;
}

}  // namespace

std::string helpText() {
  return "Usage: tangleburr [OPTION]...\n"
         "Steer a snake of single pixels around a walled playfield: eat the food, grow, and\n"
         "keep clear of the walls, the obstacles and your own tail.\n"
         "\n"
         "With no option the game is played live, in a window.\n"
         "\n" +
         optionsHelp() +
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
