// Runs every file named on the command line as a fuzzer would: as a demo, after --command-lines
// as a command line, or after --links as a run link; any failure is reported and makes the exit
// status 1. Used by the tests over fuzz/regressions/, the seed corpus, fuzz/command_lines/ and
// fuzz/links/.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/check_command_line.h"
#include "fuzz/check_link.h"
#include "fuzz/play_demo.h"

int main(int argc, char** argv) {
  int failures = 0;
  const bool commandLines = argc > 1 && std::string(argv[1]) == "--command-lines";
  const bool links = argc > 1 && std::string(argv[1]) == "--links";
  for (int i = commandLines || links ? 2 : 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "%s: cannot open\n", argv[i]);
      ++failures;
      continue;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    try {
      if (commandLines) {
        tangleburr::fuzz::checkCommandLine(bytes);
        std::printf("%s: checked\n", argv[i]);
        continue;
      }
      if (links) {
        tangleburr::fuzz::checkLink(bytes);
        std::printf("%s: checked\n", argv[i]);
        continue;
      }
      const auto result = tangleburr::fuzz::playDemoBytes(bytes);
      std::printf("%s: %s, %u ticks, %d games\n", argv[i], result.parsed ? "played" : "refused",
                  result.ticks, result.games);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: FAILED: %s\n", argv[i], error.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
