#include "hosts/common/best_scores_file.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <shlobj.h>

#include <ctime>

#include "hosts/windows/output_file.h"
#include "hosts/windows/text.h"
#include "records/output_error.h"
#include "records/shown_name.h"

// The best scores on Windows: in the roaming application data folder, beside the settings
// (%APPDATA%\tangleburr), read and written with the wide-character calls.
namespace tangleburr::hosts {
namespace {

constexpr const char* kListName = "best-scores";

// Makes the folders on the way to `folder` and `folder` itself, each missing one.
bool makeFolders(const std::wstring& folder, DWORD& error) {
  for (auto separator = folder.find_first_of(L"\\/", 3);;
       separator = folder.find_first_of(L"\\/", separator + 1)) {
    const std::wstring part = folder.substr(0, separator);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      error = GetLastError();
      return false;
    }
    if (separator == std::wstring::npos) {
      return true;
    }
  }
}

// The whole of a small disk file, or nothing (with the reason in `error`: ERROR_FILE_NOT_FOUND
// for none, ERROR_INVALID_FUNCTION for no disk file).
std::optional<std::string> readSmallFile(const std::string& path, DWORD& error) {
  const auto name = windows::wide(path);
  if (!name) {
    error = ERROR_NO_UNICODE_TRANSLATION;
    return std::nullopt;
  }
  const HANDLE file = CreateFileW(name->c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError() == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : GetLastError();
    return std::nullopt;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    error = ERROR_INVALID_FUNCTION;
    return std::nullopt;
  }
  std::string text;
  char buffer[kLargestBestScoresFile + 1];
  error = 0;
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
    if (text.size() > kLargestBestScoresFile) {
      break;
    }
  }
  CloseHandle(file);
  if (error != 0) {
    return std::nullopt;
  }
  return text;
}

void writeWhole(const std::string& path, const std::string& text) {
  windows::OutputFile file;
  file.open(path, false);
  file.write(text);
  file.commit();
}

}  // namespace

std::optional<std::string> bestScoresFolderPath() {
  wchar_t* folder = nullptr;
  std::optional<std::string> path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder) ==
          S_OK &&
      folder != nullptr && folder[0] != L'\0') {
    path = windows::utf8(folder) + "\\tangleburr";
  }
  CoTaskMemFree(folder);
  return path;
}

std::vector<BestScore> readBestScores(const std::string& folder, const SettingsNote& note) {
  const std::string path = folder + "\\" + kListName;
  DWORD error = 0;
  const auto text = readSmallFile(path, error);
  if (!text) {
    if (error != ERROR_FILE_NOT_FOUND) {
      note("cannot read the best scores " + records::shownName(path) + ": " +
           (error == ERROR_INVALID_FUNCTION ? std::string("not a regular file")
                                            : windows::errorText(error)));
    }
    return {};
  }
  auto best = parseBestScores(*text);
  if (!best) {
    note("the best scores " + records::shownName(path) + " are corrupt; they start again");
    return {};
  }
  return *best;
}

std::optional<std::size_t> recordBestScore(const std::string& folder, int score,
                                           const std::string& demoText, const SettingsNote& note) {
  std::vector<BestScore> best = readBestScores(folder, note);
  const auto place = bestPlace(best, score);
  if (!place) {
    return std::nullopt;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char date[16];
  char stamp[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  BestScore entry{score, date,
                  "best-" + std::string(stamp) + "-" + std::to_string(score) + ".demo"};
  best.insert(best.begin() + static_cast<std::ptrdiff_t>(*place), entry);
  std::vector<BestScore> dropped;
  if (best.size() > kBestScoresKept) {
    dropped.assign(best.begin() + kBestScoresKept, best.end());
    best.resize(kBestScoresKept);
  }
  const auto wideFolder = windows::wide(folder);
  DWORD error = ERROR_NO_UNICODE_TRANSLATION;
  if (!wideFolder || !makeFolders(*wideFolder, error)) {
    note("cannot keep the best scores in " + records::shownName(folder) + ": " +
         windows::errorText(error));
    return std::nullopt;
  }
  try {
    writeWhole(folder + "\\" + entry.demo, demoText);
    writeWhole(folder + "\\" + kListName, formatBestScores(best));
  } catch (const records::OutputError& failure) {
    note(std::string("cannot keep the best score: ") + failure.what());
    return std::nullopt;
  }
  for (const BestScore& gone : dropped) {
    if (gone.demo != entry.demo) {
      if (const auto demo = windows::wide(folder + "\\" + gone.demo)) {
        DeleteFileW(demo->c_str());
      }
    }
  }
  return place;
}

}  // namespace tangleburr::hosts
