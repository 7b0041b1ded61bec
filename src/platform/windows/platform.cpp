#include "platform/platform.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "platform/windows/run_files.h"
#include "platform/windows/text.h"

namespace tangleburr::hosts {
namespace {

UINT consoleOutputPage = 0;  // the console's own, given back at the end

void restoreConsolePage() {
  if (consoleOutputPage != 0) {
    SetConsoleOutputCP(consoleOutputPage);
  }
}

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Whether the process that started this one is Windows' shell.
bool startedByExplorer() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return false;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  DWORD parent = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  bool explorer = false;
  entry.dwSize = sizeof entry;
  for (BOOL more = parent != 0 && Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) {
      explorer = lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0;
      break;
    }
  }
  CloseHandle(snapshot);
  return explorer;
}

}  // namespace

bool prepareProcess() {
  // Bytes as they are: no CR put before an LF on the way out, none taken away on the way in.
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    _setmode(_fileno(stream), _O_BINARY);
  }
  // Started from Explorer or the Start menu (Explorer starts both), the program got a console
  // window of its own that shows nothing the player needs: it goes, and the game's window is all
  // there is. Started from a console, or with its streams redirected, the program keeps it.
  if (startedByExplorer() && isConsole(STD_INPUT_HANDLE) && isConsole(STD_OUTPUT_HANDLE) &&
      isConsole(STD_ERROR_HANDLE)) {
    FreeConsole();
    return true;
  }
  // Names are shown in UTF-8, which the console then shows as such.
  if (const UINT page = GetConsoleOutputCP(); page != 0 && page != CP_UTF8) {
    consoleOutputPage = page;
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreConsolePage);
  }
  return true;
}

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
  // The C runtime's argv is in the ANSI code page, which cannot hold every name: the command
  // line is taken again in UTF-16.
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) {
    return arguments;
  }
  for (int i = 1; i < count; ++i) {
    arguments.push_back(windows::utf8(words[i]));
  }
  LocalFree(words);
  return arguments;
}

std::unique_ptr<app::RunFiles> makeRunFiles() {
  return std::make_unique<windows::WindowsRunFiles>();
}

}  // namespace tangleburr::hosts
