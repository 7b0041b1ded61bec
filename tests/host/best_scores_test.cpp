// The best scores: the list's text, where a score goes, where the list lives; and the list on
// disk with its demos.

#include "hosts/common/best_scores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "hosts/common/best_scores_file.h"

namespace tangleburr::hosts {
namespace {

namespace fs = std::filesystem;

TEST(BestScores, ParsesWhatItWritesAndRefusesAnythingElse) {
  const std::vector<BestScore> best = {{12, "2026-12-25", "best-20261225-231530-12.demo"},
                                       {12, "2026-12-24", "b.demo"},
                                       {3, "2026-01-01", "c_1.demo"}};
  EXPECT_EQ(parseBestScores(formatBestScores(best)), best);
  EXPECT_EQ(parseBestScores(formatBestScores({})), std::vector<BestScore>{});
  EXPECT_EQ(parseBestScores("\n# by hand\n  best\t4  2026-02-03 x.demo \n"),
            (std::vector<BestScore>{{4, "2026-02-03", "x.demo"}}));
  for (const char* bad : {
           "best 0 2026-12-25 a.demo\n",                            // no score
           "best -1 2026-12-25 a.demo\n",                           // a sign
           "best 1x 2026-12-25 a.demo\n",                           // not a number
           "best 1 2026-1-25 a.demo\n",                             // not a date
           "best 1 2026-12-25 ../a.demo\n",                         // a path, not a name
           "best 1 2026-12-25 .demo\n",                             // hidden
           "best 1 2026-12-25 a.txt\n",                             // not a demo
           "best 1 2026-12-25\n",                                   // too few fields
           "score 1 2026-12-25 a.demo\n",                           // another word
           "best 1 2026-12-25 a.demo\nbest 2 2026-12-25 b.demo\n",  // not highest first
       }) {
    EXPECT_EQ(parseBestScores(bad), std::nullopt) << bad;
  }
  std::string six;
  for (int i = 0; i < 6; ++i) {
    six += "best 9 2026-12-25 a.demo\n";
  }
  EXPECT_EQ(parseBestScores(six), std::nullopt) << "more than five";
  EXPECT_EQ(parseBestScores(std::string(kLargestBestScoresFile + 1, '#')), std::nullopt);
}

TEST(BestScores, APlaceAmongTheFiveHighest) {
  std::vector<BestScore> best;
  EXPECT_EQ(bestPlace(best, 0), std::nullopt);
  EXPECT_EQ(bestPlace(best, 1), 0U);
  for (const int score : {9, 7, 7, 5, 2}) {
    best.push_back({score, "2026-12-25", "a.demo"});
  }
  EXPECT_EQ(bestPlace(best, 10), 0U);
  EXPECT_EQ(bestPlace(best, 7), 3U);  // after the older sevens
  EXPECT_EQ(bestPlace(best, 3), 4U);
  EXPECT_EQ(bestPlace(best, 2), std::nullopt);  // no higher than the last of a full list
  EXPECT_EQ(bestPlace(best, 1), std::nullopt);
}

TEST(BestScores, LiveUnderTheXdgDataFolder) {
  EXPECT_EQ(bestScoresFolder("/data", "/home/u"), "/data/tangleburr");
  EXPECT_EQ(bestScoresFolder("relative", "/home/u"), "/home/u/.local/share/tangleburr");
  EXPECT_EQ(bestScoresFolder(nullptr, "/home/u"), "/home/u/.local/share/tangleburr");
  EXPECT_EQ(bestScoresFolder(nullptr, nullptr), std::nullopt);
}

class BestScoresFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() /
        ("tangleburr-best-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string folder() const { return (root_ / "data" / "tangleburr").string(); }
  static std::string read(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  SettingsNote note() {
    return [this](const std::string& line) { notes_.push_back(line); };
  }

  fs::path root_;
  std::vector<std::string> notes_;
};

// Each game that makes the list is kept with its demo; one that falls off takes its demo along;
// the folders are made private.
TEST_F(BestScoresFile, KeepsTheBestWithTheirDemos) {
  EXPECT_EQ(readBestScores(folder(), note()), std::vector<BestScore>{});
  EXPECT_EQ(recordBestScore(folder(), 0, "no score\n", note()), std::nullopt);
  EXPECT_EQ(recordBestScore(folder(), 4, "demo of 4\n", note()), 0U);
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  auto best = readBestScores(folder(), note());
  ASSERT_EQ(best.size(), 1U);
  EXPECT_EQ(best[0].score, 4);
  EXPECT_EQ(read(fs::path(folder()) / best[0].demo), "demo of 4\n");
  const std::string first = best[0].demo;
  for (int score = 5; score <= 9; ++score) {
    EXPECT_EQ(recordBestScore(folder(), score, "demo of " + std::to_string(score) + "\n", note()),
              0U);
  }
  best = readBestScores(folder(), note());
  ASSERT_EQ(best.size(), kBestScoresKept);
  EXPECT_EQ(best.front().score, 9);
  EXPECT_EQ(best.back().score, 5);
  EXPECT_FALSE(fs::exists(fs::path(folder()) / first)) << "the demo of the 4 went with it";
  std::size_t demos = 0;
  for (const auto& entry : fs::directory_iterator(folder())) {
    demos += entry.path().extension() == ".demo" ? 1U : 0U;
  }
  EXPECT_EQ(demos, kBestScoresKept);
  EXPECT_EQ(recordBestScore(folder(), 5, "not enough\n", note()), std::nullopt);
  EXPECT_TRUE(notes_.empty());
}

TEST_F(BestScoresFile, ACorruptListIsSaidAndStartsAgain) {
  fs::create_directories(folder());
  std::ofstream(fs::path(folder()) / "best-scores") << "best 1 yesterday a.demo\n";
  EXPECT_EQ(readBestScores(folder(), note()), std::vector<BestScore>{});
  ASSERT_EQ(notes_.size(), 1U);
  EXPECT_NE(notes_[0].find("corrupt"), std::string::npos) << notes_[0];
  EXPECT_EQ(recordBestScore(folder(), 2, "demo\n", note()), 0U);
  EXPECT_EQ(readBestScores(folder(), note()).size(), 1U);
}

}  // namespace
}  // namespace tangleburr::hosts
