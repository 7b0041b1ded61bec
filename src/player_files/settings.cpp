/*
 * Turns the text of the settings file into a RememberedWindow and back, both by way of one table
 * with an entry for each known setting. parseSettings cuts the text into lines and words, finds
 * the entry by the first word and hands it the rest; an entry that refuses them ends the parse
 * with a SettingsError naming the line. Lines that look like settings but are not in the table are
 * carried along as they are, and formatSettings writes them after the known ones. A new setting
 * therefore needs just its entry in the table, besides its field in RememberedWindow.
 */
#include "player_files/settings.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <vector>

#include "live_host/board_submission.h"
#include "player_files/line_fields.h"

namespace tangleburr::hosts {
namespace {

// The whole word must be the number, and both limits are allowed. A word such as 12x, one too
// large for an int or one outside the limits gives nothing.
std::optional<int> wholeNumber(std::string_view word, int smallest, int largest) {
  if (word.empty()) {
    return std::nullopt;
  }
  // Where negative numbers are out of range anyway, the '-' is left on and refused below as a bad
  // digit.
  const bool negative = word.front() == '-' && smallest < 0;
  const std::string_view digits = negative ? word.substr(1) : word;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes a '-' of its own, so --5 would pass with its first sign cut off; a lone '-'
  // leaves no digits. The comparison with the end refuses anything after the number.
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
  // Tabs may separate words, so they pass. Through unsigned char, bytes from 0x80 up count as
  // large and pass too, so text in UTF-8 is accepted whether char is signed or not.
  return std::none_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
}

// A word of the file as a message may show it: at most 40 characters, anything but printable
// ASCII as '?'.
std::string printable(std::string_view word) {
  // Cut by bytes, not letters: a letter of two bytes in UTF-8 becomes two question marks.
  std::string shown(word.substr(0, 40));
  for (char& c : shown) {
    if (c < ' ' || c > '~') {
      c = '?';
    }
  }
  return shown;
}

// Must give exactly the words that yesNo takes, or a written file could not be read again.
std::string yesOrNo(bool yes) { return yes ? "yes" : "no"; }

// Exact and in lower case: Yes or 1 gives nothing.
std::optional<bool> yesNo(std::string_view word) {
  if (word != "yes" && word != "no") {
    return std::nullopt;
  }
  return word == "yes";
}

// Words for a message; both ends are included, as in wholeNumber.
std::string range(int smallest, int largest) {
  return "from " + std::to_string(smallest) + " to " + std::to_string(largest);
}

using Words = std::span<const std::string_view>;

// Every setting of the file, once, in the order that it is written: its name, what it takes (for
// the message when it is bad), how its line is read and written. Only the window (on every
// desktop) reads and writes the file.
const SettingEntry kSettings[] = {
    {.name = "window",
     .values = "W H",
     .example = "1280 960",
     .help = R"(The size of the window's inside when not in full screen; without it the window
takes the largest size that fits.)",
     .takes =
         [] {
           // One upper limit serves both sides, so the message names it once. The text is built
           // from the same constants that `read` checks against, so the two can't disagree.
           return "a width from " + std::to_string(kSmallestWindowWidth) + " and a height from " +
                  std::to_string(kSmallestWindowHeight) + " to " +
                  std::to_string(kLargestRememberedSide);
         },
     .read =
         [](Words values, RememberedWindow& settings) {
           // The count is tested before values[0] is touched, as a line may hold the name alone.
           const auto width = values.size() == 2 ? wholeNumber(values[0], kSmallestWindowWidth,
                                                               kLargestRememberedSide)
                                                 : std::nullopt;
           const auto height = values.size() == 2 ? wholeNumber(values[1], kSmallestWindowHeight,
                                                                kLargestRememberedSide)
                                                  : std::nullopt;
           // Stored only when both are good, so there is never a size with one side missing.
           if (width && height) {
             settings.size = WindowSize{*width, *height};
           }
           return width && height;
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       // No value means no line, and a missing line reads back as no value, so the default stays
       // in force. The other optional settings below do the same.
       if (!settings.size) {
         return std::nullopt;
       }
       return std::to_string(settings.size->width) + " " + std::to_string(settings.size->height);
     }},
    {.name = "fullscreen",
     .values = "yes|no",
     .example = "no",
     .help = R"(Whether the last run ended in full screen; without it, no.)",
     .takes = [] { return std::string("yes or no"); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // A bad word clears the field as well, which does no harm: parseSettings throws on the
           // false result and the half-filled settings go with it.
           settings.fullscreen = values.size() == 1 ? yesNo(values[0]) : std::nullopt;
           return settings.fullscreen.has_value();
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       if (!settings.fullscreen) {
         return std::nullopt;
       }
       return yesOrNo(*settings.fullscreen);
     }},
    {.name = "calm",
     .values = "yes|no",
     .example = "yes",
     .help = R"(Calm colours, as
.BR \-\-calm ,
which the player sets: the window keeps the line as it is; without it, no.)",
     .takes = [] { return std::string("yes or no"); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // The field is a plain bool, unlike its neighbours, so a missing line and "calm no"
           // read alike; the optional is kept aside just to tell a bad word from no.
           const auto calm = values.size() == 1 ? yesNo(values[0]) : std::nullopt;
           settings.calm = calm.value_or(false);
           return calm.has_value();
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       if (!settings.calm) {
         return std::nullopt;  // the default, which the player changes here
       }
       return yesOrNo(true);
     }},
    {.name = "position",
     .values = "X Y",
     .example = "320 32",
     .help = R"(Where the window's inside was, in the desktop's coordinates; used only while the
whole window, frame included, lies on a screen; without it the window is
centred.)",
     .takes =
         [] { return "an x and a y " + range(-kLargestRememberedSide, kLargestRememberedSide); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // Negative values are allowed, as a screen may lie left of or above the desktop's
           // origin: -320 32 is a good position. A wrong number of words makes both coordinates
           // empty.
           const auto coordinate = [&](std::size_t at) {
             return values.size() == 2
                        ? wholeNumber(values[at], -kLargestRememberedSide, kLargestRememberedSide)
                        : std::nullopt;
           };
           const auto x = coordinate(0);
           const auto y = coordinate(1);
           if (x && y) {
             settings.position = WindowPosition{*x, *y};
           }
           return x && y;
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       if (!settings.position) {
         return std::nullopt;
       }
       return std::to_string(settings.position->x) + " " + std::to_string(settings.position->y);
     }},
    {.name = "scaling",
     .values = "fit|integer|square",
     .example = "fit",
     .help = R"(As
.BR \-\-scaling ;
without it, fit.)",
     .takes = [] { return std::string("fit, integer or square"); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // One word exactly; scalingNamed decides which names count, and scalingName below must
           // give back names that it takes.
           settings.scaling = values.size() == 1 ? scalingNamed(values[0]) : std::nullopt;
           return settings.scaling.has_value();
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       if (!settings.scaling) {
         return std::nullopt;
       }
       return std::string(scalingName(*settings.scaling));
     }},
    {.name = "pace",
     .values = "N",
     .example = "70",
     .help = R"(The pace last set with the pace keys, written only once they have set it;
without it, 60.)",
     .takes =
         [] {
           // Built from the two limits that `read` checks, so the message follows when they
           // change.
           return "a number of ticks a second " +
                  range(kSlowestRememberedPace, kFastestRememberedPace);
         },
     .read =
         [](Words values, RememberedWindow& settings) {
           settings.pace = values.size() == 1 ? wholeNumber(values[0], kSlowestRememberedPace,
                                                            kFastestRememberedPace)
                                              : std::nullopt;
           return settings.pace.has_value();
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       if (!settings.pace) {
         return std::nullopt;
       }
       return std::to_string(*settings.pace);
     }},
    {.name = "board",
     .values = "URL",
     .example = "http://127.0.0.1:8080/",
     .help = R"(The score board that
.B F5
on the game-over screen sends a run to, as
.B \-\-board
last gave it; without it no board is contacted.)",
     .takes =
         [] { return std::string("a board's address, http://HOST[:PORT][/PATH] or https://..."); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // What is kept is the parsed address put back into text, not the word as typed, so the
           // line may be written in another form than it was read.
           const auto board = values.size() == 1 ? parseBoardAddress(values[0]) : std::nullopt;
           if (board) {
             settings.board = board->text();
           }
           return board.has_value();
         },
     .write = [](const RememberedWindow& settings) { return settings.board; }},
    {.name = "player",
     .values = "NAME",
     .example = "ann",
     .help = R"(The name that runs sent to the score board go under, as
.B \-\-player
last gave it (its words one blank apart); without it, anonymous.)",
     .takes = [] { return std::string("a name of at most 32 bytes"); },
     .read =
         [](Words values, RememberedWindow& settings) {
           std::string name;
           // The words arrive without the blanks between them, so however many there were, one is
           // put back: "ann", three blanks and "lee" become "ann lee", 7 bytes.
           for (const std::string_view word : values) {
             name += (name.empty() ? "" : " ") + std::string(word);
           }
           // Measured after joining, so extra blanks in the file don't count; 32 bytes still pass,
           // 33 do not. A line with the name of the setting alone is refused here.
           if (name.empty() || name.size() > 32) {
             return false;
           }
           settings.player = name;
           return true;
         },
     .write = [](const RememberedWindow& settings) { return settings.player; }},
    {.name = "turning",
     .values = "absolute|two-keys|one-switch",
     .example = "two-keys",
     .help = R"(As
.BR \-\-turning ,
as last chosen on the Controls screen; without it, absolute.)",
     .takes = [] { return std::string("absolute, two-keys or one-switch"); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // As with scaling, turningName must give back a word that turningNamed takes.
           settings.turning = values.size() == 1 ? turningNamed(values[0]) : std::nullopt;
           return settings.turning.has_value();
         },
     .write = [](const RememberedWindow& settings) -> std::optional<std::string> {
       if (!settings.turning) {
         return std::nullopt;
       }
       return std::string(turningName(*settings.turning));
     }},
    {.name = "bind",
     .values = "ACTION=KEY[,KEY]...",
     .example = "up=W,Keypad 8,pad:dpup",
     .help = R"(The player's own inputs for an action, a line for each action they changed, as
.B \-\-bind
takes them and as the Controls screen writes them; an action without a line
keeps its defaults.
A line that names no action or no input, or a set of lines that leaves an
action without an input or gives one input to two, is told on standard error
and the defaults are used.)",
     .takes = [] { return std::string("ACTION=KEY[,KEY]..."); },
     .read =
         [](Words values, RememberedWindow& settings) {
           // Names of keys may hold blanks: up=W,Keypad 8,pad:dpup arrives as two words and is
           // joined again with one blank.
           std::string line;
           for (const std::string_view word : values) {
             line += line.empty() ? "" : " ";
             line += word;
           }
           // Added to those of earlier lines, in the order of the file. The text is not checked
           // here beyond being there, so a binding with an unknown key does not make the file bad.
           settings.bindings.push_back(std::move(line));
           return !values.empty();
         },
     .write = [](const RememberedWindow&) -> std::optional<std::string> { return std::nullopt; },
     .writeLines = [](const RememberedWindow& settings) { return settings.bindings; }},
};

}  // namespace

// The table lives as long as the program, so the span may be kept.
std::span<const SettingEntry> settingTable() { return kSettings; }

// All or nothing: the first bad line throws, and no settings are returned from the lines before
// it.
RememberedWindow parseSettings(std::string_view text) {
  if (text.size() > kLargestSettingsFile) {
    throw SettingsError("longer than " + std::to_string(kLargestSettingsFile) + " bytes");
  }
  RememberedWindow settings;
  // Holds the names as the table spells them, which outlive the text being read.
  std::set<std::string_view> seen;
  // Counts blank lines and comments too, so that the number in a message is the one an editor
  // shows.
  int number = 0;
  while (!text.empty()) {
    ++number;
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a newline empties the text and ends the loop; a newline at the very end
    // starts no further line.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    // For files saved with CR LF. lineFields cuts at blanks and tabs only, so the '\r' would stick
    // to the last word and "fullscreen yes" would be refused, and an empty line would count as a
    // word.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const auto words = lineFields(line);
    if (words.empty() || words.front().front() == '#') {
      continue;
    }
    // Makes the error but leaves the throw to its callers, where it shows that the parse ends
    // there.
    const auto fault = [&](const std::string& what) {
      return SettingsError("line " + std::to_string(number) + ": " + what);
    };
    // The name must match exactly: Pace is not pace, and with its capital it fails isOtherSetting
    // as well, so it is an error and not a line to keep.
    const auto* entry =
        std::find_if(std::begin(kSettings), std::end(kSettings),
                     [&](const SettingEntry& e) { return e.name == words.front(); });
    if (entry != std::end(kSettings)) {
      const std::string name(entry->name);
      // An entry with writeLines, such as bind, may come several times; for the others a second
      // line is an error rather than a silent choice between the two. The insert stands first so
      // that each name is noted.
      if (!seen.insert(entry->name).second && entry->writeLines == nullptr) {
        throw fault("a second " + name + " line");
      }
      if (!entry->read(Words(words).subspan(1), settings)) {
        throw fault(name + " takes " + entry->takes());
      }
    } else if (isOtherSetting(line, words.front())) {
      // The whole line is copied, its spacing included, not its words, as how that setting reads
      // its values isn't known here.
      settings.otherLines.emplace_back(line);  // a newer program's: kept for it
    } else {
      throw fault("not a setting: '" + printable(words.front()) + "'");
    }
  }
  return settings;
}

// The inverse of parseSettings for the values; comments and the order of the lines in the file
// read are not carried over.
std::string formatSettings(const RememberedWindow& settings) {
  std::string text =
      "# TANGLEBURR keeps the window's size and full-screen state here between runs.\n";
  for (const SettingEntry& entry : kSettings) {
    // A setting without a value writes no line, which leaves its default in force at the next
    // reading.
    if (const auto values = entry.write(settings)) {
      text += std::string(entry.name) + " " + *values + "\n";
    }
    // For a setting with a line for each of its values; its `write` gives nothing, so no line is
    // written twice.
    if (entry.writeLines != nullptr) {
      for (const std::string& values : entry.writeLines(settings)) {
        text += std::string(entry.name) + " " + values + "\n";
      }
    }
  }
  for (const std::string& line : settings.otherLines) {
    // The 1 is for the newline. parseSettings refuses a text over this limit as a whole, so
    // carried lines that no longer fit are left out rather than making the known settings
    // unreadable. The first that doesn't fit ends the loop, even if a shorter one follows.
    if (text.size() + line.size() + 1 > kLargestSettingsFile) {
      break;
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace tangleburr::hosts
