// The board's logic without its server: which runs are standard, which names can be shown, the
// daily seed, a verdict told apart from its build, and the SQLite store's migrations and
// batches (PostgreSQL's are tested against a real server by board_test.py).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hosts/board/board.h"
#include "hosts/board/run_store.h"
#include "hosts/board/schema.h"
#include "records/time_of_day.h"

namespace tangleburr::board {
namespace {

using From = records::PlayedWith::TimeOfDayFrom;

// Builds what a demo says of how it was played, from the facts the category cases vary. An unset
// optional means that the demo does not say, which is not the same as an empty list of aids: that
// one says that none were used.
records::PlayedWith played(std::optional<int> pace, std::optional<std::vector<std::string>> aids,
                           std::optional<From> from,
                           std::vector<records::PlayedWith::PaceChange> changes = {}) {
  records::PlayedWith with;
  with.pace = pace;
  with.aids = std::move(aids);
  with.timeOfDayFrom = from;
  with.paceChanges = std::move(changes);
  return with;
}

// The cases after the first two each spoil one fact of a standard run, so a failure names the fact
// that was misjudged. An unknown fact counts against the run just as a wrong one does, and a run
// that starts at pace 60 is still "other" after a single change.
TEST(Category, StandardIsPace60ThroughoutNoAidsAndTheClocksOrTheDailySeed) {
  const std::vector<std::string> none;
  const struct {
    const char* name;
    records::PlayedWith with;
    const char* category;
  } kCases[] = {
      {"the clock", played(60, none, From::clock), "standard"},
      {"the daily seed", played(60, none, From::daily), "standard"},
      {"a chosen seed", played(60, none, From::chosen), "other"},
      {"pace 90", played(90, none, From::clock), "other"},
      {"a pace change", played(60, none, From::clock, {{100, 90}}), "other"},
      {"catch-taps", played(60, std::vector<std::string>{"catch-taps"}, From::clock), "other"},
      {"an unknown pace", played(std::nullopt, none, From::clock), "other"},
      {"unknown aids", played(60, std::nullopt, From::clock), "other"},
      {"an unknown seed", played(60, none, std::nullopt), "other"},
      {"nothing recorded", records::PlayedWith{}, "other"},
  };
  for (const auto& one : kCases) {
    EXPECT_EQ(Board::category(one.with), one.category) << one.name;
  }
}

// The limit counts bytes, not characters. Names that look like SQL or HTML are accepted as they
// are; making them harmless in a page is the task of htmlEscaped, checked at the end.
TEST(PlayerName, PlainTextOfBoundedLengthIsShownAndNothingElse) {
  const struct {
    std::string name;
    const char* problem;  // nullptr: shown
  } kCases[] = {
      {"ann", nullptr},
      {"Zoë 🐍", nullptr},
      {"x'); DROP TABLE runs; --", nullptr},
      {"<b>bold</b>", nullptr},
      {std::string(32, 'x'), nullptr},
      {std::string(33, 'x'), "is longer than 32 bytes"},
      {"", "begins or ends with a blank, or is empty"},
      {" ann", "begins or ends with a blank, or is empty"},
      {"ann\t", "holds a control character"},
      {"a\nb", "holds a control character"},
      {std::string("a\0b", 3), "holds a control character"},
      {"a\x7f", "holds a control character"},
      {"a\xc2\x85", "holds a control character"},      // NEL
      {"a\xe2\x80\xa8", "holds a control character"},  // LINE SEPARATOR
      {"\xff", "is not UTF-8 text"},
      {"\xc0\xaf", "is not UTF-8 text"},          // an overlong '/'
      {"\xed\xa0\x80", "is not UTF-8 text"},      // a surrogate
      {"\xf4\x90\x80\x80", "is not UTF-8 text"},  // past U+10FFFF
      {"ab\xe2\x82", "is not UTF-8 text"},        // cut short
  };
  for (const auto& one : kCases) {
    const auto problem = playerNameProblem(one.name, 32);
    if (one.problem == nullptr) {
      // The streamed message is evaluated on failure alone, so *problem is not read while the
      // optional is empty.
      EXPECT_FALSE(problem) << one.name << ": " << *problem;
    } else {
      EXPECT_EQ(problem.value_or("(shown)"), one.problem) << one.name;
    }
  }
  // Both kinds of quote are escaped, so the text also fits inside an attribute's value. The & of
  // an entity just made must not be escaped a second time.
  EXPECT_EQ(htmlEscaped("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

// A store that keeps nothing: enough for a board whose daily seed is asked.
class NoStore final : public RunStore {
 public:
  std::int64_t add(const NewRun&) override { return 0; }
  std::optional<StoredRun> find(std::int64_t) override { return std::nullopt; }
  std::vector<StoredRun> best(const std::string&, const std::string&, int) override { return {}; }
  void forEach(const std::function<void(const StoredRun&)>&) override {}
  bool hide(std::int64_t) override { return false; }
  std::int64_t count() override { return 0; }
};

// Two boards with one key must agree without sharing anything through the store, which keeps
// nothing: the seed has to follow from the key and the date.
TEST(DailySeed, OneTimeOfDayADayForEveryPlayerThatOnlyTheBoardCanTell) {
  NoStore store;
  const records::BoardKey key = records::BoardKey::generate();
  const Board board(store, key, {}, "test");
  const Board again(store, key, {}, "test");
  const Board other(store, records::BoardKey::generate(), {}, "test");
  std::set<float> seeds;
  for (int day = 1; day <= 28; ++day) {
    // Days below ten get a leading zero, so day 5 gives "2027-02-05".
    const std::string date = "2027-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    const float seed = board.dailyTimeOfDay(date);
    EXPECT_EQ(seed, again.dailyTimeOfDay(date)) << date;
    EXPECT_GE(seed, 0.0F);
    // The end is excluded, which rounding could break: floats just below 86400 lie 1/128 apart, so
    // 86399.999 would become 86400.
    EXPECT_LT(seed, 86400.0F);
    // It reads back from a demo's text as the same value.
    EXPECT_EQ(records::parseTimeOfDay(records::formatTimeOfDay(seed)), seed);
    seeds.insert(seed);
    if (day == 1) {
      EXPECT_NE(seed, other.dailyTimeOfDay(date)) << "another board's key, another seed";
    }
  }
  // The keys are new in each run, so up to two chance repeats among the 28 days are let through.
  EXPECT_GT(seeds.size(), 25U);  // a new seed each day
  EXPECT_EQ(utcDay(std::chrono::sys_days{std::chrono::year{2027} / 1 / 4} + std::chrono::hours(23)),
            "2027-01-04");
  EXPECT_EQ(utcTime(std::chrono::sys_days{std::chrono::year{2027} / 1 / 4} +
                    std::chrono::seconds(21 * 3600 + 56 * 60 + 7)),
            "2027-01-04T21:56:07Z");
}

// The build in the first verdict holds escaped quotes, so its removal must not stop at the first
// quote inside the value. The last check wants a signature removed too, so that a signed verdict
// equals its unsigned form.
TEST(WithoutBuild, TwoBuildsOfOneRulesVersionGiveTheSameVerdict) {
  const std::string a = R"({"best":3,"build":"tangleburr 1.0 \"x\"","rules":1})";
  const std::string b = R"({"best":3,"build":"tangleburr 1.1","rules":1})";
  const std::string c = R"({"best":4,"build":"tangleburr 1.1","rules":1})";
  EXPECT_EQ(withoutBuild(a), R"({"best":3,"rules":1})");
  EXPECT_EQ(withoutBuild(a), withoutBuild(b));
  EXPECT_NE(withoutBuild(b), withoutBuild(c));
  const records::BoardKey key = records::BoardKey::generate();
  EXPECT_EQ(withoutBuild(records::withSignature(b, key)), withoutBuild(b));
}

// Must be made inside a running test, since the folder is named after the current one, which keeps
// tests of one run apart.
class ScratchDatabase {
 public:
  ScratchDatabase()
      : folder_(std::filesystem::temp_directory_path() /
                ("tangleburr-board-unit-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // The seed in the name can come up again, so a folder left by a run that was cut short is
    // emptied first.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  // The tests declare their stores after this object, so the stores are destroyed before their
  // file is removed.
  ~ScratchDatabase() { std::filesystem::remove_all(folder_); }
  std::string path() const { return (folder_ / "board.db").string(); }

 private:
  std::filesystem::path folder_;
};

// Reads the table over a connection of its own, past the store. If the file does not open or the
// table is missing, the list comes back empty, which the caller's non-empty list cannot equal.
std::vector<int> appliedMigrations(const std::string& path) {
  sqlite3* db = nullptr;
  std::vector<int> versions;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT version FROM schema_migrations ORDER BY version", -1, &select,
                       nullptr);
    while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
      versions.push_back(sqlite3_column_int(select, 0));
    }
    // Has to come before the close: SQLite refuses to close a connection that still has a
    // statement. A null statement is allowed here.
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return versions;
}

// The score stands both in the verdict's text and in its own field, and the two must agree.
NewRun aRun(const std::string& player, int best) {
  NewRun run;
  run.player = player;
  run.address = "127.0.0.1";
  run.submitted = "2027-01-04T21:56:00Z";
  run.demo = "TANGLEBURR-DEMO 1\ntime-of-day 1\n";
  run.verdict = "{\"best\":" + std::to_string(best) + "}";
  run.best = best;
  run.ticks = 100;
  run.category = "standard";
  return run;
}

TEST(SqliteStore, MigrationsAreAppliedOnceAndRunsOutliveTheStore) {
  ScratchDatabase database;
  std::vector<int> all;
  for (const Migration& migration : migrations()) {
    all.push_back(migration.version);
  }
  // An empty list would let the numbering loop pass without checking anything.
  ASSERT_FALSE(all.empty());
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i], static_cast<int>(i) + 1) << "migrations are numbered from 1 in order";
  }
  std::int64_t id = 0;
  {
    // The inner block ends the first store, so what is read afterwards comes from the file; the
    // second opening must then find the migrations done and add none.
    auto store = openRunStore("sqlite:" + database.path());
    id = store->add(aRun("ann", 7));
  }
  EXPECT_EQ(appliedMigrations(database.path()), all);
  auto store = openRunStore("sqlite:" + database.path());
  EXPECT_EQ(appliedMigrations(database.path()), all);
  const auto run = store->find(id);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->player, "ann");
  EXPECT_EQ(run->verdict, "{\"best\":7}");
  EXPECT_EQ(store->count(), 1);
}

TEST(SqliteStore, RunsAddedTogetherGetTheirOwnIdsAndComeBackBestFirst) {
  ScratchDatabase database;
  auto store = openRunStore("sqlite:" + database.path());
  // Sized up front so that each thread writes a slot of its own without a lock; growing the vector
  // from the threads would be a race.
  std::vector<std::int64_t> ids(64);
  std::vector<std::thread> adders;
  for (int i = 0; i < 64; ++i) {
    // The index is captured by value because the loop moves on while the thread starts. The scores
    // are i % 8, so each of 0 to 7 occurs eight times.
    adders.emplace_back([&, i]() {
      ids[static_cast<std::size_t>(i)] = store->add(aRun("p" + std::to_string(i), i % 8));
    });
  }
  for (std::thread& adder : adders) {
    adder.join();
  }
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 64U);
  for (int i = 0; i < 64; ++i) {
    // Distinct ids are not enough: each adder must have got the id of its own run, not that of one
    // added at the same moment.
    EXPECT_EQ(store->find(ids[static_cast<std::size_t>(i)])->player, "p" + std::to_string(i));
  }
  const auto best = store->best("standard", "", 10);
  ASSERT_EQ(best.size(), 10U);
  EXPECT_EQ(best.front().best, 7);
  EXPECT_TRUE(store->best("other", "", 10).empty());
  EXPECT_TRUE(store->hide(best.front().id));
  // Compares ids, not scores: seven other runs with score 7 remain, so the best score stays the
  // same after the hiding.
  EXPECT_NE(store->best("", "", 1).front().id, best.front().id);
  EXPECT_FALSE(store->hide(999999));
}

}  // namespace
}  // namespace tangleburr::board
