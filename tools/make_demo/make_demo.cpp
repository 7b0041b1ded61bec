// tangleburr_make_demo: records demos by letting a bot play the real game (game::runProgram
// behind the demo recorder), then replays each one headless and checks what it was made for.
//
//   tangleburr_make_demo full-length FILE   200,000 ticks of one game; the snake reaches its
//                                           full length (tail index 2000) well before tick
//                                           70,000 and lives to the end
//   tangleburr_make_demo many-games FILE    about 950,000 ticks over about 8000 short games
//   tangleburr_make_demo past-100 FILE      one short game that eats its 101st food
//   tangleburr_make_demo archive FOLDER     240 short runs of both bots, each with how it was
//                                           played and its verdict: a score board's archive
//
// Everything is deterministic: the same command writes the same file.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/verdict.h"
#include "services/services.h"
#include "tools/make_demo/demo_bots.h"

namespace {

namespace game = tangleburr::game;
namespace records = tangleburr::records;
namespace services = tangleburr::services;
using namespace tangleburr::demo_maker;

// What a run did, as seen after each tick.
struct Summary {
  std::uint32_t ticks = 0;
  std::uint32_t games = 0;
  std::uint32_t deaths = 0;
  std::uint32_t fullLengthTick = 0;  // the first tick that ended with tail index 2000
  std::uint32_t passed100Tick = 0;   // the tick that ate the 101st food
  float maxScore = 0;

  void tick(const game::GameState& state) {
    ++ticks;
    if (state.alive == 0) {
      ++deaths;
    }
    if (fullLengthTick == 0 && state.tailIndex == game::kLargestTailIndex) {
      fullLengthTick = ticks;
    }
    if (passed100Tick == 0 && state.score > 100) {
      passed100Tick = ticks;
    }
    maxScore = std::max(maxScore, state.score);
  }
  bool operator==(const Summary&) const = default;
};

struct Recording {
  records::Demo demo;
  Summary summary;
};

// Plays the bot until the host ends the run; `watch` may end it after any tick.
Recording record(
    Bot& bot, float timeOfDay, std::uint32_t endTick,
    const std::function<void(const game::GameState&, const Summary&, BotHost&)>& watch) {
  Recording result;
  BotHost host(bot, timeOfDay, endTick);
  records::DemoRecorder recorder(host);
  host.afterTick = [&](const game::GameState& state, std::uint32_t /*tick*/) {
    result.summary.tick(state);
    watch(state, result.summary, host);
  };
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(recorder, *display);
  bot.seeGenerator(&services.randomState);
  try {
    game::runProgram(*state, services, &host);
  } catch (const services::ProgramExit&) {
  }
  result.summary.games = host.games;
  result.demo = recorder.finish(false);
  return result;
}

class SummaryObserver final : public game::GameObserver {
 public:
  void gameStarted(const game::GameState& /*state*/) override { ++summary.games; }
  void tickCompleted(const game::GameState& state,
                     const services::DisplayState& /*display*/) override {
    summary.tick(state);
  }
  Summary summary;
};

// The demo replayed as `--playback FILE --headless` plays it.
Summary replay(const records::Demo& demo) {
  SummaryObserver observer;
  tangleburr::hosts::HeadlessHost host(demo);
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(host, *display);
  try {
    game::runProgram(*state, services, &observer);
  } catch (const services::ProgramExit&) {
  }
  return observer.summary;
}

void report(const char* kind, const records::Demo& demo, const Summary& summary) {
  std::fprintf(stderr,
               "%s: time of day %s, %u ticks, %u games, %u deaths, %zu events, full length at "
               "tick %u, 101st food at tick %u, best score %.0f\n",
               kind, records::formatTimeOfDay(demo.timeOfDay).c_str(), summary.ticks, summary.games,
               summary.deaths, demo.events.size(), summary.fullLengthTick, summary.passed100Tick,
               static_cast<double>(summary.maxScore));
}

constexpr std::uint32_t kFullLengthTicks = 200000;
constexpr std::uint32_t kFullLengthBy = 70000;
constexpr std::uint32_t kManyGamesTicks = 950000;
constexpr std::uint32_t kPast100Within = 15000;
constexpr std::uint32_t kPast100Tail = 150;  // ticks played after the 101st food

std::optional<Recording> fullLength() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    ChaseBot bot;
    Recording run = record(bot, 43200.0F + static_cast<float>(attempt), kFullLengthTicks + 1,
                           [](const game::GameState& state, const Summary&, BotHost& host) {
                             if (state.alive == 0) {
                               host.stop = true;  // a dead snake: try another time of day
                             }
                           });
    if (run.summary.deaths == 0 && run.summary.ticks == kFullLengthTicks &&
        run.summary.fullLengthTick != 0 && run.summary.fullLengthTick <= kFullLengthBy) {
      return run;
    }
    report("full-length: rejected", run.demo, run.summary);
  }
  return std::nullopt;
}

std::optional<Recording> manyGames() {
  WanderBot bot(1, 110);
  return record(bot, 43200.0F, 0xFFFFFFFFU,
                [](const game::GameState& state, const Summary& summary, BotHost& host) {
                  if (state.alive == 0 && summary.ticks >= kManyGamesTicks) {
                    host.stop = true;  // the wait after this game over ends the run
                  }
                });
}

std::optional<Recording> past100() {
  // The quickest of a few times of day.
  std::optional<Recording> best;
  for (int attempt = 0; attempt < 32; ++attempt) {
    ChaseBot bot;
    Recording run = record(bot, 43200.0F + static_cast<float>(attempt), kPast100Within + 1,
                           [](const game::GameState& state, const Summary& summary, BotHost& host) {
                             if (state.alive == 0) {
                               host.stop = true;
                             } else if (summary.passed100Tick == summary.ticks) {
                               host.setEndTick(summary.ticks + kPast100Tail + 1);
                             }
                           });
    if (run.summary.deaths == 0 && run.summary.passed100Tick != 0 &&
        (!best || run.summary.ticks < best->summary.ticks)) {
      best = std::move(run);
    }
  }
  return best;
}

constexpr int kArchiveRuns = 240;

// Run `index` of the archive: mostly a wandering bot's one to three short games, every fourth a
// chasing bot's single game cut off within 1000 ticks; each told as played a little differently
// (pace, aids, where its time of day came from), as the runs a board keeps are.
Recording archiveRun(int index) {
  const auto games = static_cast<std::uint32_t>(1 + index % 3);
  const float timeOfDay = static_cast<float>((1000 + index * 337) % 86400) + 0.5F;
  Recording run;
  if (index % 4 == 3) {
    ChaseBot bot;
    run = record(bot, timeOfDay, static_cast<std::uint32_t>(300 + (index * 37) % 700),
                 [](const game::GameState& state, const Summary&, BotHost& host) {
                   if (state.alive == 0) {
                     host.stop = true;
                   }
                 });
  } else {
    WanderBot bot(static_cast<std::uint64_t>(index) + 100,
                  static_cast<std::uint32_t>(10 + index % 40));
    run = record(bot, timeOfDay, 5000,
                 [games](const game::GameState& state, const Summary& summary, BotHost& host) {
                   if (state.alive == 0 && summary.deaths >= games) {
                     host.stop = true;
                   }
                 });
  }
  records::PlayedWith& played = run.demo.playedWith;
  using From = records::PlayedWith::TimeOfDayFrom;
  played.pace = index % 10 == 9 ? 45 : 60;
  if (index % 11 == 5) {
    played.paceChanges.push_back({1 + static_cast<std::uint32_t>(index), 90});
  }
  played.aids =
      index % 13 == 0 ? std::vector<std::string>{"catch-taps"} : std::vector<std::string>{};
  played.timeOfDayFrom = index % 7 == 0 ? From::chosen : From::clock;
  return run;
}

// Writes the archive's runs into `folder` as run-NNN.demo, each followed by its verdict line.
int writeArchive(const std::string& folder) {
  for (int index = 0; index < kArchiveRuns; ++index) {
    const Recording run = archiveRun(index);
    const records::Demo demo = records::parseDemo(records::formatDemo(run.demo), "the archive");
    if (!(replay(demo) == run.summary)) {
      report("archive: replayed", demo, run.summary);
      std::fprintf(stderr, "tangleburr_make_demo: archive run %d does not replay as recorded\n",
                   index);
      return 1;
    }
    const std::string verdict =
        records::formatVerdict(records::verifyRun(demo), "tangleburr_make_demo");
    char name[32];
    std::snprintf(name, sizeof name, "/run-%03d.demo", index);
    std::ofstream out(folder + name, std::ios::binary);
    out << records::formatDemo(run.demo) << "# verdict " << verdict << "\n";
    if (!out.flush()) {
      std::fprintf(stderr, "tangleburr_make_demo: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  std::fprintf(stderr, "archive: %d runs in %s\n", kArchiveRuns, folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(
        stderr,
        "usage: tangleburr_make_demo full-length|many-games|past-100 FILE | archive FOLDER\n");
    return 2;
  }
  const std::string kind = argv[1];
  if (kind == "archive") {
    return writeArchive(argv[2]);
  }
  std::optional<Recording> run;
  if (kind == "full-length") {
    run = fullLength();
  } else if (kind == "many-games") {
    run = manyGames();
  } else if (kind == "past-100") {
    run = past100();
  } else {
    std::fprintf(stderr, "tangleburr_make_demo: unknown kind %s\n", kind.c_str());
    return 2;
  }
  if (!run) {
    std::fprintf(stderr, "tangleburr_make_demo: no run of kind %s found\n", kind.c_str());
    return 1;
  }
  report(kind.c_str(), run->demo, run->summary);
  // The demo must replay to the very run that was recorded.
  const records::Demo demo = records::parseDemo(records::formatDemo(run->demo), argv[2]);
  const Summary replayed = replay(demo);
  if (!(replayed == run->summary)) {
    report("replayed", demo, replayed);
    std::fprintf(stderr, "tangleburr_make_demo: the demo does not replay as recorded\n");
    return 1;
  }
  std::string text = records::formatDemo(run->demo);
  const std::string note = "# " + kind + ": recorded by tangleburr_make_demo (tools/make_demo)\n";
  text.insert(text.find('\n') + 1, note);  // a comment may follow the first line
  std::ofstream out(argv[2], std::ios::binary);
  out << text;
  if (!out.flush()) {
    std::fprintf(stderr, "tangleburr_make_demo: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
