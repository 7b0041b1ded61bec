#pragma once
// The remembered settings on disk. Reading never fails the run: a missing, unreadable or
// corrupt file is ignored, with one line for standard error given to `note`. Writing puts the file
// in place whole or not at all (a temporary file beside it, renamed over it); the folders on the
// way are made private to the user, as the XDG rules ask.

#include <functional>
#include <string>

#include "hosts/common/settings.h"

namespace tangleburr::hosts {

// Gets one line for standard error, without the program's name in front.
using SettingsNote = std::function<void(const std::string&)>;

RememberedWindow readSettingsFile(const std::string& path, const SettingsNote& note);

// False, with one line for `note`, when the file could not be written.
bool writeSettingsFile(const std::string& path, const RememberedWindow& settings,
                       const SettingsNote& note);

}  // namespace tangleburr::hosts
