// A race (--race) on small fixtures: the live run played by a demo's keys with the raced run's
// time of day, the raced run replayed beside it. Its splits against what the two runs' traces
// say; its ghost against the raced run's own screens, game for game; and the live run's trace
// and last screen the same with the race as without.

#include "app/race.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/whole_run.h"
#include "hosts/headless/null_host.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/replay.h"
#include "records/trace.h"

namespace tangleburr::app {
namespace {

// Straight to the right: the food at tick 12, the wall at 140; again in game 2 (wall at 280).
constexpr const char* kStraight =
    "TANGLEBURR-DEMO 1\ntime-of-day 68\nkey 1 57\nkey 1 185\n"
    "key 141 1\nkey 141 129\nkey 141 57\nkey 141 185\nend 400\n";
// Three ticks down first: the same food at tick 15, the wall at 143; game 2 goes up and right
// into an obstacle.
constexpr const char* kDetour =
    "TANGLEBURR-DEMO 1\ntime-of-day 68\nkey 1 57\nkey 1 185\nkey 1 80\nkey 2 208\nkey 4 77\n"
    "key 5 205\nkey 144 1\nkey 144 129\nkey 144 57\nkey 144 185\nkey 144 72\nkey 145 200\n"
    "key 147 77\nkey 148 205\nend 400\n";

records::Demo demoOf(const char* text) { return records::parseDemo(text, "fixture.demo"); }

// One game of 3818 ticks with 103 foods, the snake growing to 2001 points.
std::string longRun() {
  std::ifstream file(std::string(TANGLEBURR_CLI_DEMOS) + "/../../expected/past_100th_food.demo");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What a trace says of each game: the game's ticks at which its score rose, its last tick and
// its score, counted from 1 in the game.
struct GameFacts {
  std::vector<std::uint32_t> foods;
  std::uint32_t ticks = 0;
  int score = 0;
  bool died = false;
};
std::vector<GameFacts> factsOf(const std::string& trace) {
  std::vector<GameFacts> games;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "game") {
      games.emplace_back();
      continue;
    }
    long t = 0, s = 0, d = 0, hx = 0, hy = 0, i = 0, n = 0, a = 0;
    fields >> t >> s >> d >> hx >> hy >> i >> n >> a;
    GameFacts& game = games.back();
    ++game.ticks;
    if (n > game.score) {
      game.foods.push_back(game.ticks);
      game.score = static_cast<int>(n);
    }
    game.died = a == 0;
  }
  return games;
}

// The splits that two runs' traces give, as the race keeps them.
std::vector<RaceSplit> splitsOf(const std::string& live, const std::string& raced) {
  const std::vector<GameFacts> liveGames = factsOf(live);
  const std::vector<GameFacts> racedGames = factsOf(raced);
  std::vector<RaceSplit> splits;
  for (std::size_t g = 0; g < liveGames.size() && g < racedGames.size(); ++g) {
    const GameFacts& l = liveGames[g];
    const GameFacts& r = racedGames[g];
    const int game = static_cast<int>(g + 1);
    for (std::size_t k = 0; k < l.foods.size() && k < r.foods.size(); ++k) {
      splits.push_back({static_cast<int>(k + 1), game,
                        std::int64_t{l.foods[k]} - std::int64_t{r.foods[k]}, 0, 0});
    }
    if (l.died) {
      splits.push_back({0, game, std::int64_t{l.ticks} - std::int64_t{r.ticks}, l.score, r.score});
    }
  }
  return splits;
}

std::string straightTrace(const records::Demo& demo) {
  std::string trace;
  records::TraceWriter writer(trace);
  hosts::NullHost host;
  records::DemoPlayback playback(host, demo);
  services::DisplayState display;
  playWholeRun(playback, display, &writer);
  return trace;
}

// The snake's pixels on a screen as the race takes them: colours 1 to 5 on the playfield's rows,
// outside the food's square.
std::vector<std::uint8_t> snakeOf(const services::DisplayState& screen, int foodX, int foodY) {
  std::vector<std::uint8_t> lit(services::kScreenBytes, 0);
  for (int y = 29; y <= 172; ++y) {
    for (int x = 0; x < services::kScreenWidth; ++x) {
      const auto at = static_cast<std::size_t>(y * services::kScreenWidth + x);
      const std::uint8_t colour = screen.screenPixels[at];
      const bool inFood = x >= foodX && x < foodX + 10 && y >= foodY && y < foodY + 10;
      lit[at] = colour >= 1 && colour <= 5 && !inFood;
    }
  }
  return lit;
}

// Looks at the race after each live tick (it is the race's next observer).
class RaceWatch final : public game::GameObserver {
 public:
  RaceWatch(const Race& race, const records::Demo& raced, std::string& trace)
      : race_(race), replay_(raced, raced.timeOfDay), writer_(trace) {}
  void gameStarted(const game::GameState& state) override {
    ++game_;
    gameTick_ = 0;
    writer_.gameStarted(state);
  }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    writer_.tickCompleted(state, display);
    ++gameTick_;
    const auto& games = replay_.timeline().games;
    const auto& raced = games[static_cast<std::size_t>(game_ - 1)];
    const std::uint32_t tick = raced.firstTick + gameTick_ - 1;
    if (tick > raced.lastTick) {
      EXPECT_FALSE(race_.ghost().shown) << "game " << game_ << " tick " << gameTick_;
      return;
    }
    replay_.seek(tick);
    std::istringstream fields(replay_.tickLine());
    std::string word;
    long value = 0;
    long food[2] = {};
    fields >> word;
    for (int f = 1; f <= 10 && fields >> value; ++f) {
      if (f >= 9) {
        food[f - 9] = value;
      }
    }
    ASSERT_TRUE(race_.ghost().shown) << "game " << game_ << " tick " << gameTick_;
    EXPECT_EQ(race_.racedTick(), tick);
    if (race_.ghost().lit !=
        snakeOf(replay_.display(), static_cast<int>(food[0]), static_cast<int>(food[1]))) {
      ADD_FAILURE() << "the ghost is not the raced snake at game " << game_ << " tick "
                    << gameTick_;
    }
    ++looked;
  }
  int looked = 0;

 private:
  const Race& race_;
  records::Replay replay_;
  records::TraceWriter writer_;
  int game_ = 0;
  std::uint32_t gameTick_ = 0;
};

struct Raced {
  std::string trace;
  services::DisplayState display;
  std::vector<RaceSplit> splits;
  int looked = 0;
};

Raced race(const char* live, const char* raced) {
  const records::Demo liveDemo = demoOf(live);
  const records::Demo racedDemo = demoOf(raced);
  Race race(racedDemo);
  Raced result;
  RaceWatch watch(race, racedDemo, result.trace);
  race.setNext(&watch);
  hosts::NullHost host;
  records::DemoPlayback playback(host, liveDemo, race.timeOfDay());
  playWholeRun(playback, result.display, &race);
  result.splits = race.splits().splits();
  result.looked = watch.looked;
  return result;
}

TEST(Race, SplitsAtEachFoodAndEachEndAreWhatTheTwoTracesSay) {
  const struct {
    const char* what;
    const char* live;
    const char* raced;
    RaceSplit firstFood;
  } cases[] = {
      {"three ticks behind", kDetour, kStraight, {1, 1, 3, 0, 0}},
      {"three ticks ahead", kStraight, kDetour, {1, 1, -3, 0, 0}},
      {"against itself", kDetour, kDetour, {1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Raced result = race(c.live, c.raced);
    const std::vector<RaceSplit> expected =
        splitsOf(straightTrace(demoOf(c.live)), straightTrace(demoOf(c.raced)));
    EXPECT_EQ(result.splits, expected);
    ASSERT_FALSE(result.splits.empty());
    EXPECT_EQ(result.splits.front(), c.firstFood);
    EXPECT_GT(result.looked, 250) << "the ghost was looked at on most ticks";
  }
  // Game 1 of the detour ends three ticks after the straight run's, with the same score; its
  // game 2 hits an obstacle 17 ticks before the straight run's wall.
  const Raced behind = race(kDetour, kStraight);
  ASSERT_EQ(behind.splits.size(), 3U);
  EXPECT_EQ(behind.splits[1], (RaceSplit{0, 1, 3, 1, 1}));
  EXPECT_EQ(behind.splits[2], (RaceSplit{0, 2, -17, 0, 0}));
  EXPECT_EQ(splitText(behind.splits[0]), "food 1: +3 ticks (behind)");
  EXPECT_EQ(splitText(behind.splits[2]), "end: score 0 (ghost 0), -17 ticks");
}

TEST(Race, FollowsALongSnakeThroughAHundredFoods) {
  const std::string text = longRun();
  ASSERT_FALSE(text.empty());
  const Raced result = race(text.c_str(), text.c_str());
  EXPECT_EQ(result.looked, 3818) << "the ghost, against the raced run's screen, at every tick";
  ASSERT_EQ(result.splits.size(), 103U);
  for (const RaceSplit& split : result.splits) {
    EXPECT_EQ(split.ticks, 0) << "food " << split.food;
  }
}

TEST(Race, LeavesTheLiveRunsTraceAndScreenAsTheyAre) {
  for (const char* live : {kDetour, kStraight}) {
    const Raced raced = race(live, kStraight);
    const records::Demo liveDemo = demoOf(live);
    services::DisplayState alone;
    std::string trace;
    records::TraceWriter writer(trace);
    hosts::NullHost host;
    records::DemoPlayback playback(host, liveDemo, 68);
    playWholeRun(playback, alone, &writer);
    EXPECT_EQ(raced.trace, trace);
    EXPECT_EQ(raced.display.screenPixels, alone.screenPixels);
  }
}

TEST(SplitBook, SaysWhereTheLiveGameLeadsAndWhenTheGhostIsOut) {
  SplitBook book;
  book.newGame(1);
  book.liveScored(10, 1);
  EXPECT_EQ(book.text(), "food 1: ahead");
  book.racedScored(14, 1);
  EXPECT_EQ(book.text(), "food 1: -4 ticks (ahead)");
  book.racedEnded(20, 1);
  EXPECT_EQ(book.text(), "ghost out: score 1 at tick 20");
  book.liveScored(30, 2);
  EXPECT_EQ(book.text(), "food 2: ahead (ghost out)");
  book.liveEnded(31, 2);
  book.bothEnded(31, 2, 20, 1);
  EXPECT_EQ(book.text(), "end: score 2 (ghost 1), +11 ticks");
  book.newGame(2);
  EXPECT_EQ(book.text(), "");
  EXPECT_EQ(book.splits().size(), 2U);
  EXPECT_EQ(splitTicksText(1), "+1 tick (behind)");
  EXPECT_EQ(splitTicksText(0), "0 ticks (level)");
}

}  // namespace
}  // namespace tangleburr::app
