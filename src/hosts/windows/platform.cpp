#include "hosts/common/platform.h"

// windows.h comes before the headers that build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "hosts/windows/run_files.h"
#include "hosts/windows/text.h"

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

}  // namespace

bool prepareProcess() {
  // Bytes as they are: no CR put before an LF on the way out, none taken away on the way in.
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    _setmode(_fileno(stream), _O_BINARY);
  }
  // Started on its own (from Explorer or the Start menu), the program got a console of its own
  // that shows nothing the player needs: it goes, and the window is all there is. Started from
  // a console, or with its streams redirected, the program keeps it.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1 && isConsole(STD_INPUT_HANDLE) &&
      isConsole(STD_OUTPUT_HANDLE) && isConsole(STD_ERROR_HANDLE)) {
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
