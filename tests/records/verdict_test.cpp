// The verdict of a replay against the expected runs' traces: the trace's CRC is that of the
// trace file byte for byte, and each game's score and length, the best score and the run's
// length are what its lines say. Also the record of how a run was played, as demos keep it, and
// the limits of one replay.

#include "records/verdict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "records/crc32.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/demo_recorder.h"
#include "records/trace.h"
#include "services/program_exit.h"
#include "services/services.h"

namespace tangleburr::records {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream file(std::string(TANGLEBURR_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The games of a trace as its lines say: each game's last score and its number of ticks.
std::vector<Verdict::Game> gamesOf(const std::string& trace) {
  std::vector<Verdict::Game> games;
  std::istringstream lines(trace);
  std::string word;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    fields >> word;
    if (word == "game") {
      games.emplace_back();
    } else {
      long tick = 0, scan = 0, direction = 0, x = 0, y = 0, index = 0, score = 0;
      fields >> tick >> scan >> direction >> x >> y >> index >> score;
      games.back().score = static_cast<int>(score);
      ++games.back().ticks;
    }
  }
  return games;
}

TEST(Verdict, AgreesWithTheExpectedRunsTraces) {
  std::istringstream cases(readFile("tests/expected/cases.txt"));
  int checked = 0;
  for (std::string line; std::getline(cases, line);) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::string name = line.substr(0, line.find(' '));
    const std::string demoPath = line.substr(line.find(' ') + 1);
    SCOPED_TRACE(name);
    const std::string trace = readFile("tests/expected/" + name + ".trace");
    const Verdict verdict = verifyRun(parseDemo(readFile(demoPath), demoPath));

    EXPECT_EQ(verdict.traceCrc,
              crc32(reinterpret_cast<const std::uint8_t*>(trace.data()), trace.size()));
    const auto games = gamesOf(trace);
    ASSERT_EQ(verdict.games.size(), games.size());
    std::uint32_t ticks = 0;
    int best = 0;
    for (std::size_t i = 0; i < games.size(); ++i) {
      EXPECT_EQ(verdict.games[i].score, games[i].score) << "game " << i + 1;
      EXPECT_EQ(verdict.games[i].ticks, games[i].ticks) << "game " << i + 1;
      ticks += games[i].ticks;
      best = std::max(best, games[i].score);
    }
    EXPECT_EQ(verdict.ticks, ticks);
    EXPECT_EQ(verdict.best, best);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(Verdict, TheScreensCrcIsThatOfTheRunsLastScreen) {
  const Demo demo = parseDemo(readFile("tests/expected/past_100th_food.demo"), "past");
  NoMachine machine;
  DemoPlayback playback(machine, demo);
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(playback, *display);
  try {
    game::runProgram(*state, services);
  } catch (const services::ProgramExit&) {
  }
  EXPECT_EQ(verifyRun(demo).screenCrc, screenCrc(*display));
}

TEST(Verdict, AReplayStopsAtItsTickLimit) {
  const Demo demo = parseDemo(readFile("tests/expected/past_100th_food.demo"), "past");
  VerdictLimits limits;
  limits.ticks = 1000;
  EXPECT_THROW(verifyRun(demo, limits), VerdictLimitError);
  limits.ticks = 3818;  // the run's own length
  EXPECT_EQ(verifyRun(demo, limits).ticks, 3818u);
}

TEST(Verdict, JsonNamesEveryFactAndUnknownOnes) {
  Demo demo = parseDemo("TANGLEBURR-DEMO 1\ntime-of-day 43200.5\nkey 1 57\nend 3\n", "d");
  const std::string unknown = formatVerdict(verifyRun(demo), "tangleburr 9");
  EXPECT_NE(unknown.find("\"played_with\":{\"pace\":\"unknown\",\"pace_changes\":[],"
                         "\"aids\":\"unknown\",\"time_of_day_from\":\"unknown\"}"),
            std::string::npos)
      << unknown;
  EXPECT_NE(unknown.find("\"build\":\"tangleburr 9\",\"rules\":1}"), std::string::npos);
  EXPECT_NE(unknown.find("\"time_of_day\":\"43200.5\""), std::string::npos);

  demo.playedWith = {
      60, {{5, 90}}, std::vector<std::string>{"catch-taps"}, PlayedWith::TimeOfDayFrom::daily};
  const std::string known = formatVerdict(verifyRun(demo), "b\"x");
  EXPECT_NE(known.find("\"played_with\":{\"pace\":60,\"pace_changes\":[{\"tick\":5,\"pace\":90}],"
                       "\"aids\":[\"catch-taps\"],\"time_of_day_from\":\"daily\"}"),
            std::string::npos)
      << known;
  EXPECT_NE(known.find("\"build\":\"b\\\"x\""), std::string::npos);
}

// How the run was played, in the comment lines that any reader of demos skips.
TEST(PlayedWith, RoundTripsThroughTheDemoText) {
  Demo demo;
  demo.timeOfDay = 100;
  demo.events = {{1, 57}};
  demo.endTick = 9;
  demo.playedWith = {60,
                     {{3, 70}, {7, 50}},
                     std::vector<std::string>{"catch-taps", "two-keys"},
                     PlayedWith::TimeOfDayFrom::chosen};
  const std::string text = formatDemo(demo);
  EXPECT_EQ(text,
            "TANGLEBURR-DEMO 1\n# played pace 60\n# played pace 70 from 3\n"
            "# played pace 50 from 7\n# played aids catch-taps two-keys\n"
            "# played time-of-day chosen\ntime-of-day 100\nkey 1 57\nend 9\n");
  EXPECT_EQ(parseDemo(text, "d").playedWith, demo.playedWith);
  demo.playedWith.aids.emplace();
  EXPECT_NE(formatDemo(demo).find("# played aids none\n"), std::string::npos);
  EXPECT_EQ(parseDemo(formatDemo(demo), "d").playedWith, demo.playedWith);
}

TEST(PlayedWith, LinesItDoesNotUnderstandStayComments) {
  struct Case {
    const char* line;
    PlayedWith wanted;
  };
  const Case cases[] = {
      {"# played pace sixty", {}},
      {"# played pace 0", {}},
      {"# played pace 60 extra", {}},
      {"# played pace 70 from 0", {}},
      {"# played pace 70 since 5", {}},
      {"# played aids", {}},
      {"# played aids Catch-Taps", {}},
      {"# played aids none catch-taps", {}},
      {"# played time-of-day sundial", {}},
      {"#played pace 60", {}},
      {"# playedpace 60", {}},
      {"  #  played   pace   60  ", {60, {}, {}, {}}},
      {"# played time-of-day daily", {{}, {}, {}, PlayedWith::TimeOfDayFrom::daily}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Demo demo =
        parseDemo(std::string("TANGLEBURR-DEMO 1\n") + c.line + "\ntime-of-day 1\n", "d");
    EXPECT_EQ(demo.playedWith, c.wanted);
  }
  // The first statement of a starting fact holds; pace changes go forward only.
  const Demo twice = parseDemo(
      "TANGLEBURR-DEMO 1\n# played pace 60\n# played pace 90\n# played pace 80 from 9\n"
      "# played pace 70 from 4\n# played time-of-day clock\n# played time-of-day chosen\n"
      "time-of-day 1\n",
      "d");
  EXPECT_EQ(twice.playedWith, (PlayedWith{60, {{9, 80}}, {}, PlayedWith::TimeOfDayFrom::clock}));
}

// The recorder's pace: the one told before the first tick's pause starts the run; later ones
// are changes from the pause they come in, and one equal to the pace in force is none.
TEST(PlayedWith, TheRecorderStampsPaceChangesByTick) {
  struct Machine final : NoMachine {
    std::function<void()> inPause;
    void pause(const KeyDelivery& /*deliver*/) override {
      if (inPause) {
        inPause();
      }
    }
  } machine;
  DemoRecorder recorder(machine);
  const auto tick = [&machine, &recorder](std::function<void()> inPause) {
    machine.inPause = std::move(inPause);
    recorder.pause([](std::uint8_t) { return true; });
  };
  recorder.notePace(60);
  recorder.notePace(90);  // still before any tick: the starting pace
  tick({});
  tick({});
  recorder.notePace(90);  // between ticks, as it is
  recorder.notePace(120);
  tick([&recorder]() {
    recorder.notePace(100);  // steps within one pause that come back to the pace in force
    recorder.notePace(120);
  });
  tick([&recorder]() {
    recorder.notePace(110);
    recorder.notePace(100);
  });
  const PlayedWith played = recorder.finish(false).playedWith;
  EXPECT_EQ(played.pace, 90);
  EXPECT_EQ(played.paceChanges, (std::vector<PlayedWith::PaceChange>{{3, 120}, {4, 100}}));
}

}  // namespace
}  // namespace tangleburr::records
