/*
 * Reads, writes, locks and deletes small files by their UTF-8 names, each name going through
 * wide() before Windows sees it. Depending on the function, a failure comes back in the SmallFile,
 * as a returned reason, as an exception or in failure_. Writing goes through OutputFile, so the
 * old contents stay until the commit. The reading and writing functions take no lock themselves:
 * code that reads a file, changes it and writes it back has to keep a FileLock alive across all
 * three steps.
 */
#include "platform/small_files.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/windows/output_file.h"
#include "platform/windows/text.h"
#include "records/output_error.h"
#include "records/shown_name.h"

// The settings' and the best scores' file calls on Windows, with the wide-character calls (their
// folder is platform/windows/user_folders.cpp's).
namespace tangleburr::hosts {

char pathSeparator() { return '\\'; }

SmallFile readSmallFile(const std::string& path, std::size_t largest) {
  SmallFile file;
  const auto name = windows::wide(path);
  if (!name) {
    file.found = SmallFile::Found::unreadable;
    file.reason = windows::errorText(ERROR_NO_UNICODE_TRANSLATION);
    return file;
  }
  // Full sharing lets another program write, replace or delete the file while it is read here.
  const HANDLE handle = CreateFileW(name->c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing file or folder is no failure: found and reason stay as SmallFile starts them.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      file.found = SmallFile::Found::unreadable;
      file.reason = windows::errorText(error);
    }
    return file;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    file.found = SmallFile::Found::notRegular;
    return file;
  }
  // One byte more than allowed, so that an oversized file shows: with largest 100, a file of 101
  // bytes comes back as 101, and the caller sees from the length that it is too big.
  std::string buffer(largest + 1, '\0');
  DWORD error = 0;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
      error = GetLastError();
      break;
    }
    if (count == 0) {
      break;
    }
    file.text.append(buffer, 0, count);
    if (file.text.size() > largest) {
      break;
    }
  }
  CloseHandle(handle);
  if (error != 0) {
    file.found = SmallFile::Found::unreadable;
    file.reason = windows::errorText(error);
    file.text.clear();
    return file;
  }
  file.found = SmallFile::Found::text;
  return file;
}

// False for a path with nothing there and for a name that is not UTF-8, so writeWholeFile goes on
// to OutputFile with both.
bool namesOtherThanFile(const std::string& path) {
  const auto name = windows::wide(path);
  return name && GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES &&
         !windows::existingIdentity(path);
}

bool namesAnything(const std::string& path) {
  const auto name = windows::wide(path);
  return name && GetFileAttributesW(name->c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Nothing returned means success. Only parts followed by a separator are made: "C:\a\b\x.txt"
// gives C:\a, then C:\a\b, and x.txt is left to the writer.
std::optional<std::string> makeFoldersFor(const std::string& path) {
  const auto name = windows::wide(path);
  if (!name) {
    return windows::errorText(ERROR_NO_UNICODE_TRANSLATION);
  }
  // Those below an existing one: the search starts past a drive's "C:\".
  for (auto separator = name->find_first_of(L"\\/", 3); separator != std::wstring::npos;
       separator = name->find_first_of(L"\\/", separator + 1)) {
    const std::wstring folder = name->substr(0, separator);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return windows::errorText(GetLastError());
    }
  }
  return std::nullopt;
}

void writeWholeFile(const std::string& path, const std::string& text) {
  // OutputFile writes straight to whatever is not a disk file, so such a path has to be refused
  // before open().
  if (namesOtherThanFile(path)) {
    throw records::OutputError("cannot write " + records::shownName(path) + ": not a regular file");
  }
  windows::OutputFile file;
  file.open(path, false);
  file.write(text);
  file.commit();
}

void removeFile(const std::string& path) {
  if (const auto name = windows::wide(path)) {
    DeleteFileW(name->c_str());
  }
}

// Ends in one of three states: locked (handle_ set), refused (failure_ set), or neither where the
// file system has no locks. The lock is on a file of its own because the one at `path` may be
// replaced by a new file, which a lock on the old one would not cover.
FileLock::FileLock(const std::string& path) {
  const std::string name = path + ".lock";
  const auto refused = [&](const std::string& why) {
    failure_ = "cannot lock " + records::shownName(name) + ": " + why;
  };
  const auto wideName = windows::wide(name);
  if (!wideName) {
    refused(windows::errorText(ERROR_NO_UNICODE_TRANSLATION));
    return;
  }
  const HANDLE handle = CreateFileW(wideName->c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    refused(windows::errorText(GetLastError()));
    return;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    refused("not a regular file");
    return;
  }
  // Another program holds it only while it reads and writes a small file: a few milliseconds.
  constexpr int kTries = 300;  // 3 s, a hundredth of a second apart
  for (int tries = 0;;) {
    OVERLAPPED start{};
    // Byte 0 alone is locked, which works on an empty file too; the destructor must unlock the
    // same range.
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(handle);  // a file system without locks: unlocked, as everyone is
      return;
    }
    // The 300th refusal gives up without another sleep, after 299 waits of 10 ms.
    if (++tries == kTries) {
      CloseHandle(handle);
      refused("another program has held it for 3 seconds");
      return;
    }
    Sleep(10);
  }
}

FileLock::~FileLock() {
  if (handle_ != -1) {
    const auto handle = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED start{};
    // Unlocked before the close, since Windows may release a closed handle's locks only later.
    UnlockFileEx(handle, 0, 1, 0, &start);
    CloseHandle(handle);
  }
}

}  // namespace tangleburr::hosts
