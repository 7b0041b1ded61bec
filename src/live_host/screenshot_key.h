#pragma once
// The screenshot key's pictures (F12 or Print Screen in the window): where they go and what they
// are called. The picture itself is records::encodeScreenPng's, the game's own screen.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/user_folders.h"

namespace tangleburr::hosts {

// "tangleburr-2026-12-25-231705-tick-1234.png": the local date and time and the tick shown, so
// that the names sort in the order they were taken.
std::string screenshotFileName(const std::tm& local, std::uint32_t tick);

// Writes `bytes` as a new file in `folder` (made if missing), named `name` or, when that is
// taken, with "-2", "-3"... before its extension; never over an existing file. The path written;
// nothing when it could not be written, with the reason in `error`. Defined by each platform's
// room.
std::optional<std::string> saveNewPicture(const std::string& folder, const std::string& name,
                                          const std::string& bytes, std::string& error);

// The folder for this user's pictures (the screenshots and the clips), as the platform names it.
inline std::optional<std::string> userPicturesFolder() { return userFolder(UserFolder::pictures); }

}  // namespace tangleburr::hosts
