#include "hosts/common/settings_file.h"

#include "hosts/common/small_files.h"
#include "records/output_error.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {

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

bool writeSettingsFile(const std::string& path, const RememberedWindow& settings,
                       const SettingsNote& note) {
  if (namesOtherThanFile(path)) {
    // Never a device or a FIFO, which could block the end of the run.
    note("cannot keep the window's settings in " + records::shownName(path) +
         ": not a regular file");
    return false;
  }
  if (const auto error = makeFoldersFor(path)) {
    note("cannot keep the window's settings in " + records::shownName(path) + ": " + *error);
    return false;
  }
  try {
    writeWholeFile(path, formatSettings(settings));
  } catch (const records::OutputError& failure) {
    note(std::string("cannot keep the window's settings: ") + failure.what());
    return false;
  }
  return true;
}

}  // namespace tangleburr::hosts
