// The expected runs: every demo in cases.txt replayed headless must give the committed trace and
// screenshot byte for byte. A difference means that the game's behaviour changed; the files are
// renewed only deliberately, with tools/update_expected.sh.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../cli/cli_support.h"

namespace tangleburr::cli_test {
namespace {

struct ExpectedCase {
  std::string name;
  std::string demo;  // relative to the repository's top
};

void PrintTo(const ExpectedCase& entry, std::ostream* out) { *out << entry.name; }

std::string sourcePath(const std::string& relative) {
  return std::string(TANGLEBURR_SOURCE_DIR) + "/" + relative;
}

std::vector<ExpectedCase> readCases() {
  std::vector<ExpectedCase> cases;
  std::ifstream list(sourcePath("tests/expected/cases.txt"));
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    ExpectedCase entry;
    fields >> entry.name >> entry.demo;
    cases.push_back(entry);
  }
  return cases;
}

// The first line where two texts differ, for a readable failure.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected);
  std::istringstream b(actual);
  std::string lineA;
  std::string lineB;
  for (int number = 1;; ++number) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) {
      return "none";
    }
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(number) + ": expected \"" + (moreA ? lineA : "<end>") +
             "\", got \"" + (moreB ? lineB : "<end>") + "\"";
    }
  }
}

class ExpectedRun : public testing::TestWithParam<ExpectedCase> {};

TEST_P(ExpectedRun, ReplaysToTheCommittedTraceAndScreenshot) {
  const ExpectedCase& entry = GetParam();
  ScratchFolder folder;
  const RunResult result = runApp({"--playback", sourcePath(entry.demo), "--headless", "--trace",
                                   folder.path("trace"), "--screenshot", folder.path("shot.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string expectedTrace = readFile(sourcePath("tests/expected/" + entry.name + ".trace"));
  const std::string trace = readFile(folder.path("trace"));
  EXPECT_TRUE(trace == expectedTrace)
      << "trace differs at " << firstDifference(expectedTrace, trace);
  EXPECT_TRUE(readFile(folder.path("shot.png")) ==
              readFile(sourcePath("tests/expected/" + entry.name + ".png")))
      << "screenshot differs";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpectedRun, testing::ValuesIn(readCases()),
                         [](const testing::TestParamInfo<ExpectedCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace tangleburr::cli_test
