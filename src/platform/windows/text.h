#pragma once
// The program speaks UTF-8; Windows' file and console calls take UTF-16. Names are converted at
// the room's edge, and Windows' error codes are told in the C library's words, so that messages
// read as they do on other systems.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tangleburr::hosts::windows {

// Nothing when `text` is not valid UTF-8 (or holds a NUL): no file has such a name.
std::optional<std::wstring> wide(std::string_view text);
// Unpaired surrogates (which Windows allows in names) become U+FFFD.
std::string utf8(std::wstring_view text);

// The reason for `error` (a GetLastError code) in a few words: the C library's text for the
// errors it has a number for ("No such file or directory"), Windows' own otherwise.
std::string errorText(DWORD error);

// The message of a failure with `path`: "cannot WHAT NAME: REASON", the name shown as
// records::shownName shows it ("-" as standard output).
std::string cannot(const char* what, const std::string& path, DWORD error);

}  // namespace tangleburr::hosts::windows
