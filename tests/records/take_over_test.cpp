// A watched run taken over: whatever the tick (the program's start, a game's first tick, a death,
// a tick whose read took the Pause key, any other), the new run's demo replays straight to the
// watched run's trace up to that tick and then to the trace of what the player played live.

#include "records/take_over.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/whole_run.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/replay.h"
#include "records/trace.h"
#include "services/program_exit.h"
#include "services/services.h"
#include "tools/make_demo/demo_bots.h"

namespace tangleburr::records {
namespace {

std::string straightTrace(const Demo& demo) {
  std::string trace;
  NoMachine machine;
  DemoPlayback playback(machine, demo);
  TraceWriter writer([&trace](std::string_view line) { trace += line; });
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(playback, *display);
  try {
    game::runProgram(*state, services, &writer);
  } catch (const services::ProgramExit&) {
  }
  return trace;
}

// The trace up to the end of tick `tick`: its game lines and ticks so far, none of a game that
// starts after it. Tick 0: nothing (the run taken over there starts afresh).
std::string traceUpTo(const std::string& trace, std::uint32_t tick) {
  if (tick == 0) {
    return {};
  }
  const std::string line = "tick " + std::to_string(tick) + " ";
  const auto at = trace.starts_with(line) ? 0 : trace.find("\n" + line);
  EXPECT_NE(at, std::string::npos) << "no tick " << tick;
  return trace.substr(0, trace.find('\n', at + 1) + 1);
}

// Where two traces part: the line number and both lines, or nothing when they are equal.
std::string whereTheyPart(const std::string& got, const std::string& expected) {
  std::istringstream a(got);
  std::istringstream b(expected);
  std::string left;
  std::string right;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(a, left));
    const bool moreExpected = static_cast<bool>(std::getline(b, right));
    if (!more && !moreExpected) {
      return {};
    }
    if (more != moreExpected || left != right) {
      return "line " + std::to_string(line) + ": '" + (more ? left : "(none)") + "', expected '" +
             (moreExpected ? right : "(none)") + "'";
    }
  }
}

// The player's side: arrows at some of the ticks after the take-over, a press for every wait,
// and the window closed after `ticks` ticks.
class LiveKeys final : public services::Host {
 public:
  LiveKeys(std::uint32_t ticks, std::uint64_t seed) : ticks_(ticks), random_(seed) {}
  void openScreen(services::ScreenView /*view*/) override {}
  std::optional<std::uint8_t> pollKeyByte() override {
    if (random_() % 9 == 0) {
      static constexpr std::uint8_t kArrows[] = {72, 75, 77, 80, 200, 203};
      return kArrows[random_() % std::size(kArrows)];
    }
    return std::nullopt;
  }
  std::uint8_t waitKeyByte() override { return waits_++ % 2 == 0 ? 1 : 57; }
  void pause(const KeyDelivery& /*deliver*/) override {
    if (++paused_ >= ticks_) {
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    }
  }
  float timeOfDay() override { return 999; }  // never asked: the watched run's is kept
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

 private:
  std::uint32_t ticks_;
  std::mt19937_64 random_;
  std::uint32_t paused_ = 0;
  int waits_ = 0;
};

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

// Games that end at walls, obstacles and the body, with the Pause key's bytes reaching the latch
// now and then, as the window records a freeze.
Demo wanderingWithPauses() {
  demo_maker::WanderBot bot(11, 30);
  Demo demo = botDemo(bot, 30000.5F, 9000);
  std::vector<DemoEvent> events;
  for (const DemoEvent& event : demo.events) {
    if (event.tick % 700 == 0 && (events.empty() || events.back().tick != event.tick)) {
      for (const int byte : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) {
        events.push_back({event.tick, static_cast<std::uint8_t>(byte)});
      }
    }
    events.push_back(event);
  }
  demo.events = std::move(events);
  return demo;
}

struct TakeOverCase {
  const char* name;
  Demo (*make)();
};

const TakeOverCase kDemos[] = {
    {"past_100th_food", &pastHundredthFood},
    {"wandering_with_pauses", &wanderingWithPauses},
    {"chasing",
     []() {
       demo_maker::ChaseBot bot;
       return botDemo(bot, 43200.0F, 6001);
     }},
};

void PrintTo(const TakeOverCase& demo, std::ostream* out) { *out << demo.name; }

// The ticks to take over at: the program's start, each game's first tick and its death, a tick
// whose read took the Pause key's last byte, the last tick, and a few at random.
std::vector<std::uint32_t> ticksOf(const Demo& demo, const Replay& replay) {
  const RunTimeline& timeline = replay.timeline();
  std::vector<std::uint32_t> ticks = {0, 1, timeline.length};
  for (std::size_t g = 0; g < timeline.games.size() && g < 4; ++g) {
    ticks.push_back(timeline.games[g].firstTick);
    if (timeline.games[g].died) {
      ticks.push_back(timeline.games[g].lastTick);
    }
  }
  for (const DemoEvent& event : demo.events) {
    if (event.byte == 0xC5) {
      ticks.push_back(event.tick);
      break;
    }
  }
  std::mt19937 random(28);
  for (int i = 0; i < 4; ++i) {
    ticks.push_back(1 + static_cast<std::uint32_t>(random() % timeline.length));
  }
  return ticks;
}

class TakeOverTest : public ::testing::TestWithParam<TakeOverCase> {};

TEST_P(TakeOverTest, ReplaysToTheWatchedRunThenToWhatWasPlayed) {
  const Demo watched = GetParam().make();
  const std::string watchedTrace = straightTrace(watched);
  Replay replay(watched, watched.timeOfDay);
  for (const std::uint32_t tick : ticksOf(watched, replay)) {
    SCOPED_TRACE("taken over at tick " + std::to_string(tick));
    replay.seek(tick == 0 ? 5 : 0);  // from elsewhere: the state is the seek's, not the pass's
    replay.seek(tick);
    auto takeOver = takeOverHere(replay);
    ASSERT_TRUE(takeOver);
    EXPECT_EQ(takeOver->tick, tick);

    LiveKeys live(400, tick);
    TakeOverHost host(live, *takeOver);
    Demo before = takeOver->before;
    before.events.resize(before.events.size() - takeOver->replayed);
    DemoRecorder recorder(host, std::move(before), takeOver->tick);
    std::string liveTrace;
    TraceWriter writer([&liveTrace](std::string_view line) { liveTrace += line; });
    writer.goOnAfter(takeOver->point->playback.ticksEnded, takeOver->point->games);
    auto display = std::make_unique<services::DisplayState>();
    const app::RunEnd end = app::playWholeRunFrom(recorder, *display, *takeOver->point, &writer);
    ASSERT_EQ(end.cause, services::ExitCause::windowClosed) << end.message;

    const Demo branch = parseDemo(formatDemo(recorder.finish(false)), "branch");
    EXPECT_EQ(branch.timeOfDay, watched.timeOfDay);
    EXPECT_EQ(whereTheyPart(straightTrace(branch), traceUpTo(watchedTrace, tick) + liveTrace), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Demos, TakeOverTest, ::testing::ValuesIn(kDemos),
                         [](const auto& param) { return std::string(param.param.name); });

// The watched run's end cannot be gone on from; the tick before it can.
TEST(TakeOver, NotAtTheRunsEnd) {
  const Demo watched = pastHundredthFood();
  Replay replay(watched, watched.timeOfDay);
  replay.seek(replay.timeline().length + 1);
  EXPECT_FALSE(takeOverHere(replay));
  replay.seek(replay.timeline().length);
  EXPECT_TRUE(takeOverHere(replay));
}

}  // namespace
}  // namespace tangleburr::records
