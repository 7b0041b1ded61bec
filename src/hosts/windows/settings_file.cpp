#include "hosts/common/settings_file.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shlobj.h>

#include "hosts/windows/output_file.h"
#include "hosts/windows/text.h"
#include "records/output_error.h"
#include "records/shown_name.h"

namespace tangleburr::hosts {
namespace {

// Makes the folders on the way to `path`'s own (those below an existing one).
bool makeFolders(const std::wstring& path, DWORD& error) {
  for (auto separator = path.find_first_of(L"\\/", 3); separator != std::wstring::npos;
       separator = path.find_first_of(L"\\/", separator + 1)) {
    const std::wstring folder = path.substr(0, separator);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      error = GetLastError();
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> settingsFilePath() {
  // The roaming application data folder (%APPDATA%), which follows the user between machines.
  wchar_t* folder = nullptr;
  std::optional<std::string> path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder) ==
          S_OK &&
      folder != nullptr && folder[0] != L'\0') {
    path = windows::utf8(folder) + "\\tangleburr\\settings";
  }
  CoTaskMemFree(folder);
  return path;
}

RememberedWindow readSettingsFile(const std::string& path, const SettingsNote& note) {
  const auto ignored = [&](const std::string& why) {
    note(why + "; the window starts with the defaults");
    return RememberedWindow{};
  };
  const auto name = windows::wide(path);
  if (!name) {
    return ignored("cannot read the remembered settings " + records::shownName(path) + ": " +
                   windows::errorText(ERROR_NO_UNICODE_TRANSLATION));
  }
  const HANDLE file = CreateFileW(name->c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return ignored("no remembered settings in " + records::shownName(path) + " yet");
    }
    return ignored("cannot read the remembered settings " + records::shownName(path) + ": " +
                   windows::errorText(error));
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return ignored("the remembered settings " + records::shownName(path) +
                   " are not a regular file");
  }
  // One byte more than a settings file may hold tells a longer file from a full one.
  std::string text;
  char buffer[kLargestSettingsFile + 1];
  DWORD error = 0;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &count, nullptr)) {
      error = GetLastError();
      break;
    }
    if (count == 0) {
      break;
    }
    text.append(buffer, count);
    if (text.size() > kLargestSettingsFile) {
      break;
    }
  }
  CloseHandle(file);
  if (error != 0) {
    return ignored("cannot read the remembered settings " + records::shownName(path) + ": " +
                   windows::errorText(error));
  }
  try {
    return parseSettings(text);
  } catch (const SettingsError& fault) {
    return ignored("the remembered settings " + records::shownName(path) + " are corrupt (" +
                   fault.what() + ")");
  }
}

bool writeSettingsFile(const std::string& path, const RememberedWindow& settings,
                       const SettingsNote& note) {
  const auto name = windows::wide(path);
  DWORD error = ERROR_NO_UNICODE_TRANSLATION;
  if (!name || !makeFolders(*name, error)) {
    note("cannot keep the window's settings in " + records::shownName(path) + ": " +
         windows::errorText(error));
    return false;
  }
  const DWORD attributes = GetFileAttributesW(name->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !windows::existingIdentity(path)) {
    // Never a device, which could block the end of the run.
    note("cannot keep the window's settings in " + records::shownName(path) +
         ": not a regular file");
    return false;
  }
  try {
    windows::OutputFile file;
    file.open(path, false);
    file.write(formatSettings(settings));
    file.commit();
  } catch (const records::OutputError& failure) {
    note(std::string("cannot keep the window's settings: ") + failure.what());
    return false;
  }
  return true;
}

}  // namespace tangleburr::hosts
