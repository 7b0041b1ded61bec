/*
 * Tells whether a C runtime descriptor leads to a file or pipe, and reads it a byte at a time
 * straight from its Windows handle. Bytes the C runtime has already buffered are not seen here, so
 * the two ways of reading must not be mixed.
 */
#include "platform/standard_input.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "platform/windows/standard_input.h"
#include "platform/windows/text.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {

namespace windows {

HANDLE descriptorHandle(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace windows

bool isRedirected(int fd) {
  const HANDLE handle = windows::descriptorHandle(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    return false;  // closed
  }
  const DWORD type = GetFileType(handle);
  // The console and NUL are character devices, so neither counts.
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

std::optional<std::uint8_t> readByte(int fd) {
  std::uint8_t byte = 0;
  DWORD count = 0;
  if (!ReadFile(windows::descriptorHandle(fd), &byte, 1, &count, nullptr)) {
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
      return std::nullopt;  // the writer has gone: the end
    }
    throw services::HostFailure("cannot read standard input: " + windows::errorText(error));
  }
  // A disk file at its end succeeds with no bytes, where a pipe fails.
  if (count == 0) {
    return std::nullopt;
  }
  return byte;
}

}  // namespace tangleburr::hosts
