// Plays every file named on the command line as the fuzzer would; any failure is reported and
// makes the exit status 1. Used by the test over fuzz/regressions/.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/play_demo.h"

int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "%s: cannot open\n", argv[i]);
      ++failures;
      continue;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    try {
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
