// The replay that seeks: wherever it lands, forward or back, near or far, within a game or across
// games, it shows exactly what a straight replay shows after that tick (the trace line, the
// screen's CRC included, and the whole screen at the run's end), and its timeline and its
// first-pass observer agree with the straight trace.

#include "records/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/trace.h"
#include "services/program_exit.h"
#include "services/services.h"
#include "tools/make_demo/demo_bots.h"

namespace tangleburr::records {
namespace {

// A straight replay of a demo, as `--playback FILE --headless` plays it.
struct StraightRun {
  std::vector<std::string> tickLines;  // [t - 1] for tick t
  std::vector<std::uint32_t> gameStarts;
  std::string trace;
  std::unique_ptr<services::DisplayState> end = std::make_unique<services::DisplayState>();
};

StraightRun playStraight(const Demo& demo, std::optional<std::uint32_t> stopAfter = {}) {
  StraightRun run;
  NoMachine machine;
  DemoPlayback playback(machine, demo);
  if (stopAfter) {
    playback.stopAfter(*stopAfter);
  }
  TraceWriter writer([&run, &playback](std::string_view line) {
    run.trace += line;
    if (line.starts_with("tick")) {
      run.tickLines.emplace_back(line);
    } else {
      run.gameStarts.push_back(playback.currentTick());
    }
  });
  auto state = std::make_unique<game::GameState>();
  services::Services services(playback, *run.end);
  try {
    game::runProgram(*state, services, &writer);
  } catch (const services::ProgramExit&) {
  }
  return run;
}

// A demo recorded from a bot, as tangleburr_make_demo records one.
Demo botDemo(demo_maker::Bot& bot, float timeOfDay, std::uint32_t endTick) {
  demo_maker::BotHost host(bot, timeOfDay, endTick);
  DemoRecorder recorder(host);
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(recorder, *display);
  bot.seeGenerator(&services.randomState);
  try {
    game::runProgram(*state, services, &host);
  } catch (const services::ProgramExit&) {
  }
  return recorder.finish(false);
}

Demo pastHundredthFood() {
  std::ifstream file(std::string(TANGLEBURR_SOURCE_DIR) + "/tests/expected/past_100th_food.demo");
  std::stringstream text;
  text << file.rdbuf();
  return parseDemo(text.str(), "past_100th_food.demo");
}

// The demo cut right before its first tick: its title keys kept, then `end 1`.
Demo endingAtTickOne(Demo demo) {
  std::erase_if(demo.events, [](const DemoEvent& event) { return event.tick > 1; });
  demo.endTick = 1;
  return demo;
}

bool sameScreen(const services::DisplayState& a, const services::DisplayState& b) {
  return a.screenMode == b.screenMode && a.screenPixels == b.screenPixels &&
         std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(),
                    [](services::Rgb6 x, services::Rgb6 y) {
                      return x.red == y.red && x.green == y.green && x.blue == y.blue;
                    });
}

struct DemoCase {
  const char* name;
  Demo (*make)();
};

const DemoCase kDemos[] = {
    {"past_100th_food", &pastHundredthFood},
    // Short games that end at walls, obstacles and the body: seeks across many games.
    {"wandering",
     []() {
       demo_maker::WanderBot bot(7, 40);
       return botDemo(bot, 43200.0F, 30000);
     }},
    // A snake that grows to its full length and lives on.
    {"chasing",
     []() {
       demo_maker::ChaseBot bot;
       return botDemo(bot, 43200.0F, 12001);
     }},
};

void PrintTo(const DemoCase& demo, std::ostream* out) { *out << demo.name; }

class ReplaySeeks : public testing::TestWithParam<DemoCase> {};

// Where the seeks go: far at random, near the last landing (one back, one on, a few either
// way), onto the ticks around each game's start, and to the start, the last tick and past it.
std::vector<std::uint32_t> seekTargets(const StraightRun& run, std::uint32_t length) {
  std::mt19937 random(20);
  std::vector<std::uint32_t> targets = {length, 0, 1, length / 2, length - 1, length + 5};
  std::uniform_int_distribution<std::uint32_t> anywhere(0, length);
  std::uniform_int_distribution<int> near(-9, 9);
  std::uint32_t last = length / 2;
  for (int i = 0; i < 150; ++i) {
    std::uint32_t next = 0;
    switch (i % 5) {
      case 0:
      case 1:
        next = anywhere(random);
        break;
      case 2:
        next = last == 0 ? 0 : last - 1;
        break;
      case 3:
        next = static_cast<std::uint32_t>(
            std::clamp<long>(static_cast<long>(last) + near(random), 0, length));
        break;
      default: {
        const std::uint32_t start =
            run.gameStarts[static_cast<std::size_t>(random()) % run.gameStarts.size()];
        next =
            std::min<std::uint32_t>(start - 1 + static_cast<std::uint32_t>(random() % 3), length);
        break;
      }
    }
    targets.push_back(next);
    last = next;
  }
  return targets;
}

TEST_P(ReplaySeeks, LandsWhereAStraightReplayIsAfterThatTick) {
  const Demo demo = GetParam().make();
  const StraightRun run = playStraight(demo);
  const auto length = static_cast<std::uint32_t>(run.tickLines.size());
  const StraightRun beforeFirstTick = playStraight(endingAtTickOne(demo));

  Replay replay(demo, demo.timeOfDay);
  ASSERT_EQ(replay.timeline().length, length);
  EXPECT_TRUE(replay.ended());
  EXPECT_EQ(replay.display().screenPixels, run.end->screenPixels);
  for (const std::uint32_t target : seekTargets(run, length)) {
    replay.seek(target);
    if (target > length) {
      ASSERT_TRUE(replay.ended()) << "past the end: " << target;
      ASSERT_EQ(replay.tick(), length);
      ASSERT_EQ(replay.display().screenPixels, run.end->screenPixels) << "the run's end";
      continue;
    }
    ASSERT_FALSE(replay.ended()) << target;
    ASSERT_EQ(replay.tick(), target);
    if (target == 0) {
      ASSERT_TRUE(sameScreen(replay.display(), *beforeFirstTick.end))
          << "tick 0 is the screen that the demo cut with end 1 leaves";
      EXPECT_EQ(replay.tickLine(), "");
    } else {
      ASSERT_EQ(replay.tickLine(), run.tickLines[target - 1]) << "after a seek to " << target;
    }
  }
}

TEST_P(ReplaySeeks, TimelineHoldsTheGamesTheirDeathsAndScores) {
  const Demo demo = GetParam().make();
  const StraightRun run = playStraight(demo);
  Replay replay(demo, demo.timeOfDay);
  const RunTimeline& timeline = replay.timeline();
  ASSERT_EQ(timeline.games.size(), run.gameStarts.size());
  for (std::size_t g = 0; g < timeline.games.size(); ++g) {
    const RunTimeline::Game& game = timeline.games[g];
    EXPECT_EQ(game.firstTick, run.gameStarts[g]);
    ASSERT_GE(game.lastTick, game.firstTick);
    // tick T S D HX HY I N A ...: the game's last tick line holds its score and alive flag.
    std::istringstream fields(run.tickLines[game.lastTick - 1]);
    std::string word;
    long values[9] = {};
    fields >> word;
    for (long& value : values) {
      fields >> value;
    }
    EXPECT_EQ(game.score, values[6]) << "game " << g + 1;
    EXPECT_EQ(game.died, values[7] == 0) << "game " << g + 1;
    if (g + 1 < timeline.games.size()) {
      EXPECT_TRUE(game.died);
      EXPECT_EQ(game.lastTick + 1, timeline.games[g + 1].firstTick);
    }
    EXPECT_EQ(timeline.gameAt(game.firstTick), g);
    EXPECT_EQ(timeline.gameAt(game.lastTick), g);
  }
  EXPECT_FALSE(timeline.gameAt(0).has_value());
}

TEST_P(ReplaySeeks, FirstPassObserverSeesTheStraightTraceWhateverTheSeeks) {
  const Demo demo = GetParam().make();
  const StraightRun run = playStraight(demo);
  const auto length = static_cast<std::uint32_t>(run.tickLines.size());
  std::string trace;
  TraceWriter writer(trace);
  Replay replay(demo, demo.timeOfDay, {}, &writer);
  EXPECT_EQ(trace, "") << "the first pass reports nothing";
  std::mt19937 random(3);
  for (int i = 0; i < 40; ++i) {
    replay.seek(static_cast<std::uint32_t>(random() % (length + 1)));
  }
  replay.seek(length + 1);
  EXPECT_TRUE(trace == run.trace) << "the trace written while seeking is not the straight one";
}

// The screens of the waits before a game's first tick are those a straight replay ends on when
// the demo's events stop in those waits: before the game-over wait's events (its game-over
// line), and after the Escape that ends it (the next game's title screen; the first game's when
// no event is left).
TEST_P(ReplaySeeks, WaitScreensAreWhatTheGameShowedInItsWaits) {
  using Wait = Replay::WaitScreen::Wait;
  const Demo demo = GetParam().make();
  Replay replay(demo, demo.timeOfDay);
  const RunTimeline& timeline = replay.timeline();
  const auto endedIn = [&demo](std::uint32_t firstTick, bool throughEscape) {
    Demo cut = demo;
    cut.endTick.reset();
    const auto stop = std::find_if(cut.events.begin(), cut.events.end(), [&](const DemoEvent& e) {
      return e.tick >= firstTick && (!throughEscape || e.byte == 1);
    });
    cut.events.erase(stop == cut.events.end() || !throughEscape ? stop : stop + 1,
                     cut.events.end());
    return playStraight(cut).end->screenPixels;
  };
  const std::size_t games = std::min<std::size_t>(timeline.games.size(), 6);
  for (std::size_t g = 0; g < games; ++g) {
    SCOPED_TRACE(g + 1);
    const std::uint32_t first = timeline.games[g].firstTick;
    replay.seek(first - 1);
    replay.seek(first);
    ASSERT_EQ(replay.tick(), first);
    const auto& screens = replay.waitScreens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back().wait, Wait::title);
    EXPECT_EQ(screens.back().screen.screenPixels, endedIn(first, g > 0));
    if (g == 0) {
      EXPECT_EQ(screens.size(), 1U) << "no game over before the first game";
      continue;
    }
    const auto gameOver = endedIn(first, false);
    if (gameOver == screens.back().screen.screenPixels) {
      EXPECT_EQ(screens.size(), 1U) << "the latch held Escape already: no game-over wait";
    } else {
      ASSERT_EQ(screens.size(), 2U);
      EXPECT_EQ(screens.front().wait, Wait::gameOver);
      EXPECT_EQ(screens.front().screen.screenPixels, gameOver);
    }
    replay.seek(first + 1);
    EXPECT_TRUE(replay.waitScreens().empty()) << "none between two ticks of a game";
  }
}

INSTANTIATE_TEST_SUITE_P(Demos, ReplaySeeks, testing::ValuesIn(kDemos),
                         [](const testing::TestParamInfo<DemoCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(ReplayStop, EndsAfterTheTickNamedAsAStraightReplayStoppedThereDoes) {
  const Demo demo = pastHundredthFood();
  const StraightRun run = playStraight(demo, 2000);
  ASSERT_EQ(run.tickLines.size(), 2000U);
  Replay replay(demo, demo.timeOfDay, 2000);
  EXPECT_EQ(replay.timeline().length, 2000U);
  EXPECT_EQ(replay.display().screenPixels, run.end->screenPixels);
  replay.seek(2000);
  EXPECT_FALSE(replay.ended());
  EXPECT_EQ(replay.tickLine(), run.tickLines.back());
  replay.seek(2001);
  EXPECT_TRUE(replay.ended());
  EXPECT_EQ(replay.tick(), 2000U);
}

// Tick 0 is where `end 1` ends the run: the first game's playfield after its title wait, its
// game line reported and no tick; the run goes on from there as from its start, and
// --stop-at 0 makes it the whole run.
TEST(ReplayTickZero, IsWhereEndOneEndsTheRun) {
  const Demo demo = pastHundredthFood();
  const StraightRun run = playStraight(demo);
  const StraightRun cut = playStraight(endingAtTickOne(demo));
  ASSERT_TRUE(cut.tickLines.empty());
  ASSERT_EQ(cut.gameStarts.size(), 1U);
  ASSERT_NE(std::count(cut.end->screenPixels.begin(), cut.end->screenPixels.end(), 0),
            services::kScreenBytes)
      << "the playfield holds the obstacles";

  std::string trace;
  TraceWriter writer(trace);
  Replay replay(demo, demo.timeOfDay, {}, &writer);
  replay.seek(0);
  EXPECT_FALSE(replay.ended());
  EXPECT_EQ(replay.tick(), 0U);
  EXPECT_TRUE(sameScreen(replay.display(), *cut.end));
  EXPECT_EQ(trace, cut.trace) << "the first game's line, as end 1 writes it";
  for (const std::uint32_t target : {1U, 0U, 0U, 2U, 300U, 0U, 1U}) {
    replay.seek(target);
    ASSERT_EQ(replay.tick(), target);
    if (target == 0) {
      ASSERT_TRUE(sameScreen(replay.display(), *cut.end));
    } else {
      ASSERT_EQ(replay.tickLine(), run.tickLines[target - 1]);
    }
  }
  EXPECT_TRUE(run.trace.starts_with(trace));

  Replay stopped(demo, demo.timeOfDay, 0U);
  EXPECT_EQ(stopped.timeline().length, 0U);
  EXPECT_TRUE(stopped.ended());
  EXPECT_TRUE(sameScreen(stopped.display(), *cut.end));
  stopped.seek(0);
  EXPECT_TRUE(sameScreen(stopped.display(), *cut.end));
  stopped.seek(1);
  EXPECT_TRUE(stopped.ended());
  EXPECT_EQ(stopped.tick(), 0U);
  EXPECT_TRUE(sameScreen(stopped.display(), *cut.end));
  const StraightRun straightStopped = playStraight(demo, 0U);
  EXPECT_EQ(straightStopped.trace, cut.trace);
  EXPECT_TRUE(sameScreen(*straightStopped.end, *cut.end)) << "DemoPlayback::stopAfter(0)";
}

TEST(ReplaySnapshots, LieFurtherApartInALongRunSoThatTheirMemoryStaysBounded) {
  demo_maker::WanderBot bot(2, 110);
  const Demo demo = botDemo(bot, 43200.0F, 200000);
  Replay replay(demo, demo.timeOfDay);
  EXPECT_GE(replay.snapshotInterval(), 512U);
  EXPECT_LE(replay.snapshotBytes(), 30U << 20);
  replay.seek(199999);
  replay.seek(777);
  EXPECT_EQ(replay.tick(), 777U);
}

// A host's progress: it notes each call and throws at call number `stopAt` (0: never).
class StoppingProgress final : public PassProgress {
 public:
  struct Stop {};
  explicit StoppingProgress(int stopAtCall) : stopAt(stopAtCall) {}
  void passing(std::uint32_t done, std::uint32_t total) override {
    calls.emplace_back(done, total);
    if (static_cast<int>(calls.size()) == stopAt) {
      throw Stop{};
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
  int stopAt;
};

// Every long pass tells its progress how far it is, and stops where the progress says: the
// first pass with its exception, a seek at the end of a tick, from which the replay goes on
// exactly as a straight replay does, a trace written while watching ending on that tick.
TEST(ReplayProgress, HearsEveryPassAndStopsItAtATicksEnd) {
  const Demo demo = pastHundredthFood();
  const StraightRun run = playStraight(demo);
  const auto length = static_cast<std::uint32_t>(run.tickLines.size());
  ASSERT_GT(length, 3 * kTicksBetweenProgress);

  StoppingProgress first(2);
  EXPECT_THROW(Replay(demo, demo.timeOfDay, {}, nullptr, &first), StoppingProgress::Stop);
  ASSERT_EQ(first.calls.size(), 2U);
  EXPECT_EQ(first.calls[1].first, 2 * kTicksBetweenProgress);
  EXPECT_EQ(first.calls[1].second, *demo.endTick - 1) << "a first pass's total: the demo's end";

  StoppingProgress progress(0);
  Replay straight(demo, demo.timeOfDay, {}, nullptr, &progress);
  EXPECT_EQ(progress.calls.size(), length / kTicksBetweenProgress);
  progress.calls.clear();
  straight.seek(3 * kTicksBetweenProgress + 100);
  EXPECT_TRUE(progress.calls.empty()) << "from the nearest snapshot: a short pass";

  // A seek with a first-pass observer plays on from the last tick that it has seen.
  std::string trace;
  TraceWriter writer(trace);
  StoppingProgress stopping(0);
  Replay replay(demo, demo.timeOfDay, {}, &writer, &stopping);
  stopping.calls.clear();
  stopping.stopAt = 1;
  EXPECT_THROW(replay.seek(length), StoppingProgress::Stop);
  ASSERT_EQ(stopping.calls.size(), 1U);
  EXPECT_EQ(stopping.calls[0].second, length) << "a seek's total: the ticks it plays";
  const std::uint32_t reached = replay.tick();
  EXPECT_EQ(reached, kTicksBetweenProgress) << "stopped at the end of a tick on the way";
  EXPECT_EQ(replay.tickLine(), run.tickLines[reached - 1]);
  EXPECT_TRUE(run.trace.starts_with(trace) && trace.ends_with(run.tickLines[reached - 1]))
      << "the trace so far ends on the tick reached";
  stopping.stopAt = 0;
  replay.seek(reached + 1);
  EXPECT_EQ(replay.tickLine(), run.tickLines[reached]) << "and it goes on from there";
  replay.seek(length + 1);
  EXPECT_TRUE(trace == run.trace) << "the trace written while watching is the straight one";
}

// A pass of its own from a snapshot tells its observer of exactly the ticks after it, as the
// straight replay has them.
TEST(ReplayPoints, APassFromASnapshotGoesOnAsTheStraightReplay) {
  const Demo demo = pastHundredthFood();
  const StraightRun run = playStraight(demo);
  Replay replay(demo, demo.timeOfDay);
  // The trace writer counts its ticks from its first: the rest of each line is compared.
  const auto withoutNumber = [](const std::string& line) { return line.substr(line.find(' ', 5)); };
  for (const std::uint32_t tick : {0U, 5U, 1000U, 3700U}) {
    const auto point = replay.pointBefore(tick);
    const std::uint32_t from = point->playback.ticksEnded;
    EXPECT_LE(from, tick);
    EXPECT_GT(from + replay.snapshotInterval(), tick);
    std::string trace;
    TraceWriter writer(trace);
    playRunOn(demo, demo.timeOfDay, point.get(), tick + 20, &writer);
    std::string expected;
    for (std::uint32_t t = from + 1; t <= tick + 20; ++t) {
      expected += withoutNumber(run.tickLines[t - 1]);
    }
    std::string ticks;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("tick")) {
        ticks += withoutNumber(line + "\n");
      }
    }
    EXPECT_TRUE(ticks == expected) << "from tick " << from;
  }
}

}  // namespace
}  // namespace tangleburr::records
