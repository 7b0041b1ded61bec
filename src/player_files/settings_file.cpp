#include "player_files/settings_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/small_files.h"
#include "platform/user_folders.h"
#include "records/output_error.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

// A setting's name: its line's first word; for a bind line, as formatSettings writes it, the
// words up to its '=' ("bind up"), each action's line a setting of its own.
std::string_view settingName(std::string_view line) {
  const auto start = std::min(line.find_first_not_of(" \t"), line.size());
  line.remove_prefix(start);
  const std::string_view name = line.substr(0, line.find_first_of(" \t"));
  if (name == "bind") {
    return line.substr(0, line.find('='));
  }
  return name;
}

// The lines of settings, each setting's by its name (blank lines and comments left out).
std::vector<std::string_view> settingLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    const std::string_view name = settingName(line);
    if (!name.empty() && name.front() != '#') {
      lines.push_back(line);
    }
  }
  return lines;
}

std::optional<std::string_view> lineNamed(const std::vector<std::string_view>& lines,
                                          std::string_view name) {
  for (const std::string_view line : lines) {
    if (settingName(line) == name) {
      return line;
    }
  }
  return std::nullopt;
}

// The settings as formatSettings writes them: those of `now` (the file as it is), with each
// setting whose line differs between `before` and `after` (this program's change) as `after`
// has it, or left out where `after` has none. Setting by setting, so that the merge holds for
// every setting the format has.
std::string mergedSettings(std::string_view now, std::string_view before, std::string_view after) {
  const auto nowLines = settingLines(now);
  const auto beforeLines = settingLines(before);
  const auto afterLines = settingLines(after);
  const auto changed = [&](std::string_view name) {
    return lineNamed(beforeLines, name) != lineNamed(afterLines, name);
  };
  std::string text;
  for (const std::string_view line : nowLines) {
    const std::string_view name = settingName(line);
    if (!changed(name)) {
      text.append(line).append("\n");
    } else if (const auto changedLine = lineNamed(afterLines, name)) {
      text.append(*changedLine).append("\n");
    }
  }
  for (const std::string_view line : afterLines) {
    const std::string_view name = settingName(line);
    if (changed(name) && !lineNamed(nowLines, name)) {
      text.append(line).append("\n");
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> settingsFilePath() {
  const auto folder = userFolder(UserFolder::settings);
  if (!folder) {
    return std::nullopt;
  }
  return *folder + pathSeparator() + "settings";
}

RememberedWindow readSettingsFile(const std::string& path, const SettingsNote& note) {
  const auto ignored = [&](const std::string& why) {
    note(why + "; the window starts with the defaults");
    return RememberedWindow{};
  };
  const SmallFile file = readSmallFile(path, kLargestSettingsFile);
  switch (file.found) {
    case SmallFile::Found::none:
      return ignored("no remembered settings in " + records::shownName(path) + " yet");
    case SmallFile::Found::notRegular:
      return ignored("the remembered settings " + records::shownName(path) +
                     " are not a regular file");
    case SmallFile::Found::unreadable:
      return ignored("cannot read the remembered settings " + records::shownName(path) + ": " +
                     file.reason);
    case SmallFile::Found::text:
      break;
  }
  try {
    return parseSettings(file.text);
  } catch (const SettingsError& fault) {
    return ignored("the remembered settings " + records::shownName(path) + " are corrupt (" +
                   fault.what() + ")");
  }
}

bool writeSettingsFile(const std::string& path, const RememberedWindow& before,
                       const RememberedWindow& after, const SettingsNote& note) {
  const auto notKept = [&](const std::string& why) {
    note("cannot keep the window's settings in " + records::shownName(path) + ": " + why);
    return false;
  };
  if (namesOtherThanFile(path)) {
    // Never a device or a FIFO, which could block the end of the run.
    return notKept("not a regular file");
  }
  if (const auto error = makeFoldersFor(path)) {
    return notKept(*error);
  }
  const FileLock lock(path);
  if (lock.failure()) {
    return notKept(*lock.failure());
  }
  const SmallFile file = readSmallFile(path, kLargestSettingsFile);
  if (file.found == SmallFile::Found::notRegular) {
    return notKept("not a regular file");
  }
  RememberedWindow now;
  if (file.found == SmallFile::Found::text) {
    try {
      now = parseSettings(file.text);
    } catch (const SettingsError&) {
      // Corrupt (said when it was read): written anew.
    }
  }
  std::string text =
      mergedSettings(formatSettings(now), formatSettings(before), formatSettings(after));
  try {
    text = formatSettings(parseSettings(text));
  } catch (const SettingsError&) {
    text = formatSettings(after);  // too long together: this program's alone
  }
  try {
    writeWholeFile(path, text);
  } catch (const records::OutputError& failure) {
    note(std::string("cannot keep the window's settings: ") + failure.what());
    return false;
  }
  return true;
}

}  // namespace tangleburr::hosts
