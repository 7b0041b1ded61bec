// The user's folders on Windows: the known folders. The settings and the best scores are in the
// roaming application data folder (%APPDATA%\tangleburr), which follows the user between
// machines; the pictures in the Pictures folder.
#include "platform/user_folders.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shlobj.h>

#include "platform/windows/text.h"

namespace tangleburr::hosts {
namespace {

std::optional<std::string> knownFolder(REFKNOWNFOLDERID id, DWORD flags) {
  wchar_t* folder = nullptr;
  std::optional<std::string> path;
  if (SHGetKnownFolderPath(id, flags, nullptr, &folder) == S_OK && folder != nullptr &&
      folder[0] != L'\0') {
    path = windows::utf8(folder);
  }
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

std::optional<std::string> userFolder(UserFolder which) {
  if (which == UserFolder::pictures) {
    return knownFolder(FOLDERID_Pictures, KF_FLAG_CREATE);
  }
  auto folder = knownFolder(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY);
  if (folder) {
    *folder += "\\tangleburr";
  }
  return folder;
}

}  // namespace tangleburr::hosts
