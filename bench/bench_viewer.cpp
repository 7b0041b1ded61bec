// The viewer's costs on a long demo: opening it (the pass that keeps the snapshots), a seek to
// any tick, one tick back, and the memory that the snapshots take. The demo is named by
// TANGLEBURR_VIEWER_DEMO (tangleburr_make_demo full-length FILE makes the 200,000-tick one);
// without it, tests/expected/past_100th_food.demo.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "records/demo.h"
#include "records/replay.h"

namespace tangleburr::bench {
namespace {

const records::Demo& viewerDemo() {
  static const records::Demo demo = [] {
    const char* named = std::getenv("TANGLEBURR_VIEWER_DEMO");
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

records::Replay& openedReplay() {
  static records::Replay replay(viewerDemo(), viewerDemo().timeOfDay);
  return replay;
}

using Clock = std::chrono::steady_clock;
double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Opening: the whole run played once, snapshots kept and the timeline gathered.
void openDemo(benchmark::State& run) {
  for (auto _ : run) {
    records::Replay replay(viewerDemo(), viewerDemo().timeOfDay);
    benchmark::DoNotOptimize(replay.timeline().length);
  }
  records::Replay& replay = openedReplay();
  run.counters["ticks"] = replay.timeline().length;
  run.counters["snapshots_MB"] = static_cast<double>(replay.snapshotBytes()) / (1 << 20);
  run.counters["interval"] = replay.snapshotInterval();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  run.counters["process_max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(openDemo)->Unit(benchmark::kMillisecond)->Iterations(3);

// A seek from wherever the last one landed to a tick anywhere in the run; worst_ms is the slowest
// of them all.
void seekAnywhere(benchmark::State& run) {
  records::Replay& replay = openedReplay();
  const std::uint32_t length = replay.timeline().length;
  std::mt19937 random(1);
  double worst = 0;
  for (auto _ : run) {
    const auto target = static_cast<std::uint32_t>(random() % (length + 1));
    const Clock::time_point start = Clock::now();
    replay.seek(target);
    worst = std::max(worst, millisecondsSince(start));
  }
  run.counters["worst_ms"] = worst;
}
BENCHMARK(seekAnywhere)->Unit(benchmark::kMillisecond);

// One tick back from a tick anywhere in the run (the seek there not counted).
void stepBack(benchmark::State& run) {
  records::Replay& replay = openedReplay();
  const std::uint32_t length = replay.timeline().length;
  std::mt19937 random(2);
  double worst = 0;
  for (auto _ : run) {
    run.PauseTiming();
    replay.seek(1 + static_cast<std::uint32_t>(random() % length));
    run.ResumeTiming();
    const Clock::time_point start = Clock::now();
    replay.seek(replay.tick() - 1);
    worst = std::max(worst, millisecondsSince(start));
  }
  run.counters["worst_ms"] = worst;
}
BENCHMARK(stepBack)->Unit(benchmark::kMillisecond);

// The worst case of one tick back: from just after a snapshot, so that the whole interval
// before it is played again.
void stepBackOverAWholeInterval(benchmark::State& run) {
  records::Replay& replay = openedReplay();
  const std::uint32_t interval = replay.snapshotInterval();
  const std::uint32_t at = replay.timeline().length / interval / 2 * interval;
  for (auto _ : run) {
    run.PauseTiming();
    replay.seek(at);
    run.ResumeTiming();
    replay.seek(at - 1);
  }
}
BENCHMARK(stepBackOverAWholeInterval)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tangleburr::bench
