// The best scores: the list's text, where a score goes, where the list lives; and the list on
// disk with its demos.

#include "player_files/best_scores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/small_files.h"
#include "player_files/best_scores_file.h"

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

// A moment of 2026-12-25; the games of a test end in it unless it says otherwise.
constexpr std::time_t kWhen = 1798200000;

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
  std::size_t demosInFolder() const {
    std::size_t demos = 0;
    for (const auto& entry : fs::directory_iterator(folder())) {
      demos += entry.path().extension() == ".demo" ? 1U : 0U;
    }
    return demos;
  }
  std::string demoOf(const BestScore& entry) const { return read(fs::path(folder()) / entry.demo); }

  fs::path root_;
  std::vector<std::string> notes_;
};

// Each game that makes the list is kept with its demo; one that falls off takes its demo along;
// the folders are made private.
TEST_F(BestScoresFile, KeepsTheBestWithTheirDemos) {
  EXPECT_EQ(readBestScores(folder(), note()), std::vector<BestScore>{});
  EXPECT_EQ(recordBestScore(folder(), 0, "no score\n", note(), kWhen), std::nullopt);
  EXPECT_EQ(recordBestScore(folder(), 4, "demo of 4\n", note(), kWhen), 0U);
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  auto best = readBestScores(folder(), note());
  ASSERT_EQ(best.size(), 1U);
  EXPECT_EQ(best[0].score, 4);
  EXPECT_EQ(read(fs::path(folder()) / best[0].demo), "demo of 4\n");
  const std::string first = best[0].demo;
  for (int score = 5; score <= 9; ++score) {
    EXPECT_EQ(recordBestScore(folder(), score, "demo of " + std::to_string(score) + "\n", note(),
                              kWhen + score),
              0U);
  }
  best = readBestScores(folder(), note());
  ASSERT_EQ(best.size(), kBestScoresKept);
  EXPECT_EQ(best.front().score, 9);
  EXPECT_EQ(best.back().score, 5);
  EXPECT_FALSE(fs::exists(fs::path(folder()) / first)) << "the demo of the 4 went with it";
  EXPECT_EQ(demosInFolder(), kBestScoresKept);
  EXPECT_EQ(recordBestScore(folder(), 5, "not enough\n", note(), kWhen), std::nullopt);
  EXPECT_TRUE(notes_.empty());
}

TEST_F(BestScoresFile, ACorruptListIsSaidAndStartsAgain) {
  fs::create_directories(folder());
  std::ofstream(fs::path(folder()) / "best-scores") << "best 1 yesterday a.demo\n";
  EXPECT_EQ(readBestScores(folder(), note()), std::vector<BestScore>{});
  ASSERT_EQ(notes_.size(), 1U);
  EXPECT_NE(notes_[0].find("corrupt"), std::string::npos) << notes_[0];
  EXPECT_EQ(recordBestScore(folder(), 2, "demo\n", note(), kWhen), 0U);
  EXPECT_EQ(readBestScores(folder(), note()).size(), 1U);
}

// Two games of one score in one second each keep their own demo; when one of them leaves the
// list, the other's stays. A file already in the folder under the name a demo would take is
// never written over, and a demo that two entries share (as an older version wrote them) stays
// while one of them names it.
TEST_F(BestScoresFile, EveryEntryKeepsADemoOfItsOwn) {
  EXPECT_EQ(recordBestScore(folder(), 7, "first seven\n", note(), kWhen), 0U);
  EXPECT_EQ(recordBestScore(folder(), 7, "second seven\n", note(), kWhen), 1U);
  auto best = readBestScores(folder(), note());
  ASSERT_EQ(best.size(), 2U);
  EXPECT_NE(best[0].demo, best[1].demo);
  EXPECT_EQ(demoOf(best[0]), "first seven\n");
  EXPECT_EQ(demoOf(best[1]), "second seven\n");
  const BestScore firstSeven = best[0];
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(recordBestScore(folder(), 9, "nine\n", note(), kWhen), static_cast<std::size_t>(i));
  }
  best = readBestScores(folder(), note());
  ASSERT_EQ(best.size(), kBestScoresKept);
  EXPECT_EQ(best.back(), firstSeven) << "the second seven went";
  EXPECT_EQ(demoOf(firstSeven), "first seven\n");
  EXPECT_EQ(demosInFolder(), kBestScoresKept);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::count_if(best.begin(), best.end(),
                            [&](const BestScore& entry) { return entry.demo == best[i].demo; }),
              1);
  }

  // A file left in the folder under the next name is kept as it is.
  const fs::path stray =
      fs::path(folder()) / (best[0].demo.substr(0, best[0].demo.size() - 5) + "-5.demo");
  std::ofstream(stray) << "not ours\n";
  EXPECT_EQ(recordBestScore(folder(), 9, "fifth nine\n", note(), kWhen), 4U);
  EXPECT_EQ(read(stray), "not ours\n");
  best = readBestScores(folder(), note());
  EXPECT_EQ(demoOf(best[4]), "fifth nine\n");
  EXPECT_TRUE(notes_.empty()) << notes_.front();
}

TEST_F(BestScoresFile, ADemoTwoEntriesShareStaysWhileOneNamesIt) {
  fs::create_directories(folder());
  std::ofstream(fs::path(folder()) / "best-scores")
      << "best 9 2026-12-24 a.demo\nbest 8 2026-12-24 b.demo\nbest 8 2026-12-24 b.demo\n"
         "best 8 2026-12-24 c.demo\nbest 8 2026-12-24 b.demo\n";
  for (const char* name : {"a.demo", "b.demo", "c.demo"}) {
    std::ofstream(fs::path(folder()) / name) << name;
  }
  EXPECT_EQ(recordBestScore(folder(), 10, "ten\n", note(), kWhen), 0U);
  EXPECT_EQ(read(fs::path(folder()) / "b.demo"), "b.demo") << "the 8s before still name it";
  EXPECT_EQ(recordBestScore(folder(), 10, "ten\n", note(), kWhen), 1U);
  EXPECT_FALSE(fs::exists(fs::path(folder()) / "c.demo")) << "named by none now";
  EXPECT_EQ(recordBestScore(folder(), 10, "ten\n", note(), kWhen), 2U);
  EXPECT_EQ(read(fs::path(folder()) / "b.demo"), "b.demo") << "the last 8 still names it";
  EXPECT_EQ(recordBestScore(folder(), 10, "ten\n", note(), kWhen), 3U);
  EXPECT_FALSE(fs::exists(fs::path(folder()) / "b.demo"));
  EXPECT_EQ(read(fs::path(folder()) / "a.demo"), "a.demo");
}

// A FIFO (or anything else that is not a regular file) in place of the list or of its lock is
// never written or waited on: one line says so, and the score is not kept.
TEST_F(BestScoresFile, AListThatIsNoRegularFileIsLeftAlone) {
  fs::create_directories(folder());
  for (const char* name : {"best-scores", "best-scores.lock"}) {
    const fs::path fifo = fs::path(folder()) / name;
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    notes_.clear();
    EXPECT_EQ(recordBestScore(folder(), 3, "demo\n", note(), kWhen), std::nullopt) << name;
    ASSERT_EQ(notes_.size(), 1U) << name;
    EXPECT_EQ(notes_[0].rfind("cannot keep the best score: ", 0), 0U) << notes_[0];
    EXPECT_NE(notes_[0].find("not a regular file"), std::string::npos) << notes_[0];
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(demosInFolder(), 0U);
    fs::remove(fifo);
  }
  fs::create_directory(fs::path(folder()) / "best-scores");
  notes_.clear();
  EXPECT_EQ(recordBestScore(folder(), 3, "demo\n", note(), kWhen), std::nullopt);
  EXPECT_EQ(notes_.size(), 1U);
  EXPECT_EQ(demosInFolder(), 0U);
}

// A lock that another program keeps (one stopped while it held it) is given up after a while,
// with one line: the game's end is not held up for good.
TEST_F(BestScoresFile, ALockHeldForGoodIsGivenUp) {
  fs::create_directories(folder());
  const FileLock held(folder() + "/best-scores");
  ASSERT_FALSE(held.failure()) << *held.failure();
  EXPECT_EQ(recordBestScore(folder(), 3, "demo\n", note(), kWhen), std::nullopt);
  ASSERT_EQ(notes_.size(), 1U);
  EXPECT_NE(notes_[0].find("another program has held it"), std::string::npos) << notes_[0];
  EXPECT_EQ(demosInFolder(), 0U);
}

// Programs that end games at once each keep theirs: the list is read again and written under
// the lock, so none is lost (without it, one program's list overwrites the other's).
TEST_F(BestScoresFile, GamesEndedAtOnceAreAllKept) {
  for (int round = 0; round < 20; ++round) {
    fs::remove_all(root_);
    std::latch start(static_cast<std::ptrdiff_t>(kBestScoresKept));
    std::vector<std::thread> programs;
    for (std::size_t i = 0; i < kBestScoresKept; ++i) {
      programs.emplace_back([&, i]() {
        std::vector<std::string> ignored;
        start.arrive_and_wait();
        recordBestScore(
            folder(), static_cast<int>(i + 1), "demo " + std::to_string(i) + "\n",
            [&](const std::string& line) { ignored.push_back(line); }, kWhen);
      });
    }
    for (std::thread& program : programs) {
      program.join();
    }
    const auto best = readBestScores(folder(), note());
    ASSERT_EQ(best.size(), kBestScoresKept) << "round " << round;
    for (std::size_t i = 0; i < kBestScoresKept; ++i) {
      EXPECT_EQ(best[i].score, static_cast<int>(kBestScoresKept - i));
      EXPECT_EQ(demoOf(best[i]), "demo " + std::to_string(kBestScoresKept - i - 1) + "\n");
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
