/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into one-line reasons.
 * errorText asks errnoOf for a C library number first, falls back on Windows' own message and then
 * on the bare code; cannot() builds the full message around that reason.
 */
#include "platform/windows/text.h"

#include <cerrno>
#include <cstring>

#include "records/shown_name.h"

namespace tangleburr::hosts::windows {
namespace {

// The C library's number for the Windows errors that files and pipes give.
int errnoOf(DWORD error) {
  // Several codes share a number, so the reason can be coarser than the code: a sharing violation
  // and a write-protected disk both become EACCES. 0 means no match and sends errorText to
  // Windows' message.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NO_UNICODE_TRANSLATION:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    default:
      return 0;
  }
}

}  // namespace

std::optional<std::wstring> wide(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so empty text is answered here and not taken for
  // invalid.
  if (text.empty()) {
    return std::wstring();
  }
  // A NUL would end the name early once it is passed on as c_str(), and so name another file.
  if (text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const int size = static_cast<int>(text.size());
  // The first call only measures. As the size is given, no terminator is counted: "é.txt" is 6
  // bytes and becomes 5 units.
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) {
    return std::nullopt;
  }
  std::wstring converted(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, converted.data(), length);
  return converted;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) {
    return std::string();
  }
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return std::string();
  }
  std::string converted(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), length, nullptr, nullptr);
  return converted;
}

std::string errorText(DWORD error) {
  if (const int number = errnoOf(error); number != 0) {
    return std::strerror(number);
  }
  wchar_t* message = nullptr;
  // Windows allocates the text and stores its address in `message`, hence the cast and the
  // LocalFree. Inserts are ignored because no arguments are passed to fill them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0 && message != nullptr) {
    text = utf8(std::wstring_view(message, length));
    LocalFree(message);
  }
  // One line, without the full stop and line end that Windows' messages carry.
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  // A message that is missing or trimmed to nothing still leaves the number to look up.
  return text.empty() ? "Windows error " + std::to_string(error) : text;
}

std::string cannot(const char* what, const std::string& path, DWORD error) {
  return "cannot " + std::string(what) + " " +
         (path == "-" ? std::string("standard output") : records::shownName(path)) + ": " +
         errorText(error);
}

}  // namespace tangleburr::hosts::windows
