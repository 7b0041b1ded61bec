#include "live_host/screenshot_key.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/windows/text.h"

// The screenshot key's files on Windows (the rest of it is in live_host): files made new
// (CREATE_NEW) with the wide-character calls.
namespace tangleburr::hosts {

std::optional<std::string> saveNewPicture(const std::string& folder, const std::string& name,
                                          const std::string& bytes, std::string& error) {
  const auto wideFolder = windows::wide(folder);
  if (!wideFolder) {
    error = folder + ": " + windows::errorText(ERROR_NO_UNICODE_TRANSLATION);
    return std::nullopt;
  }
  // The folders on the way, each missing one made (those there already are left).
  for (auto separator = wideFolder->find_first_of(L"\\/", 3);;
       separator = wideFolder->find_first_of(L"\\/", separator + 1)) {
    CreateDirectoryW(wideFolder->substr(0, separator).c_str(), nullptr);
    if (separator == std::wstring::npos) {
      break;
    }
  }
  const std::size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string path =
        folder + "\\" + (attempt == 1 ? name : stem + "-" + std::to_string(attempt) + extension);
    const auto widePath = windows::wide(path);
    const HANDLE file = widePath ? CreateFileW(widePath->c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
                                 : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD failure = widePath ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION;
      if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) {
        continue;
      }
      error = path + ": " + windows::errorText(failure);
      return std::nullopt;
    }
    DWORD written = 0;
    const bool whole =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    const DWORD failure = whole ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    if (!whole) {
      error = path + ": " + windows::errorText(failure != 0 ? failure : ERROR_WRITE_FAULT);
      DeleteFileW(widePath->c_str());
      return std::nullopt;
    }
    return path;
  }
  error = folder + ": no free name for " + name;
  return std::nullopt;
}

}  // namespace tangleburr::hosts
