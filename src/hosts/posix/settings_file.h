#pragma once
// The remembered settings on disk. Reading never fails the run: a missing, unreadable or
// corrupt file is ignored with one line on the error stream. Writing puts the file in place
// whole or not at all (a temporary file beside it, renamed over it); the folders on the way are
// made private to the user, as the XDG rules ask.

#include <ostream>
#include <string>

#include "hosts/common/settings.h"

namespace tangleburr::hosts {

RememberedWindow readSettingsFile(const std::string& path, std::ostream& err);

// False, with one line on `err`, when the file could not be written.
bool writeSettingsFile(const std::string& path, const RememberedWindow& settings,
                       std::ostream& err);

}  // namespace tangleburr::hosts
