// What a race (--race) costs beside the live run it races: the live run played headless through
// its demo's keys, alone and with a Race against a recorded run (the raced run's replay stepped
// a tick for each live tick, its ghost taken from its screen). The raced run's first pass, made
// once before the window opens, is measured on its own. The demo is named by
// TANGLEBURR_RACE_DEMO (by default tests/expected/past_100th_food.demo); it races itself.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/race.h"
#include "app/whole_run.h"
#include "hosts/headless/null_host.h"
#include "records/demo.h"
#include "records/demo_playback.h"

namespace tangleburr::bench {
namespace {

const records::Demo& raceDemo() {
  static const records::Demo demo = [] {
    const char* named = std::getenv("TANGLEBURR_RACE_DEMO");
    const std::string path = named != nullptr ? std::string(named)
                                              : std::string(TANGLEBURR_SOURCE_DIR) +
                                                    "/tests/expected/past_100th_food.demo";
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return records::parseDemo(text.str(), path);
  }();
  return demo;
}

// Counts the live run's ticks.
class Ticks final : public game::GameObserver {
 public:
  void gameStarted(const game::GameState& /*state*/) override {}
  void tickCompleted(const game::GameState& /*state*/,
                     const services::DisplayState& /*display*/) override {
    ++count;
  }
  std::uint64_t count = 0;
};

void playLive(game::GameObserver* observer) {
  hosts::NullHost host;
  records::DemoPlayback playback(host, raceDemo(), raceDemo().timeOfDay);
  services::DisplayState display;
  app::playWholeRun(playback, display, observer);
}

// The live run alone: a headless tick a tick.
void liveAlone(benchmark::State& run) {
  std::uint64_t ticks = 0;
  for (auto _ : run) {
    Ticks counted;
    playLive(&counted);
    ticks += counted.count;
  }
  run.counters["ns_per_tick"] = benchmark::Counter(
      static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(liveAlone)->Unit(benchmark::kMillisecond);

// The live run with the race looking: the same ticks, and the raced run's beside them.
void liveRaced(benchmark::State& run) {
  std::uint64_t ticks = 0;
  for (auto _ : run) {
    run.PauseTiming();
    std::optional<app::Race> race;
    race.emplace(raceDemo());
    Ticks counted;
    race->setNext(&counted);
    run.ResumeTiming();
    playLive(&*race);
    ticks += counted.count;
    run.PauseTiming();
    race.reset();
    run.ResumeTiming();
  }
  run.counters["ns_per_tick"] = benchmark::Counter(
      static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(liveRaced)->Unit(benchmark::kMillisecond);

// The raced run's first pass, once per race, before the live run starts.
void raceOpened(benchmark::State& run) {
  for (auto _ : run) {
    app::Race race(raceDemo());
    benchmark::DoNotOptimize(race.timeOfDay());
  }
}
BENCHMARK(raceOpened)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tangleburr::bench
