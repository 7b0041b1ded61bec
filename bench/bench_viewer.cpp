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

#include "app/whole_run.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/replay.h"
#include "records/take_over.h"
#include "services/program_exit.h"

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

// Play from here at a tick anywhere in the run, from the key to the live run's first picture:
// the state and the input taken from the replay where it stands, the recorder set up on that
// input, and the run resumed until its first tick has drawn its frame and paused (the live host
// would present it there). With `seekFirst` the replay stands elsewhere first, as when the
// viewer holds a wait's screen and must land on the tick shown: the seek is counted too.
// worst_ms is the slowest of them all.
void takeOver(benchmark::State& run, bool seekFirst) {
  struct FirstPicture {};
  class Live final : public records::NoMachine {
   public:
    void pause(const KeyDelivery& /*deliver*/) override { throw FirstPicture{}; }
    std::uint8_t waitKeyByte() override { return 57; }  // a press for a wait (after a death)
  } live;
  records::Replay& replay = openedReplay();
  const std::uint32_t length = replay.timeline().length;
  std::mt19937 random(3);
  double worst = 0;
  for (auto _ : run) {
    run.PauseTiming();
    const auto tick = static_cast<std::uint32_t>(random() % (length + 1));
    replay.seek(seekFirst ? (tick + length / 2) % (length + 1) : tick);
    auto display = std::make_unique<services::DisplayState>();
    run.ResumeTiming();
    const Clock::time_point start = Clock::now();
    replay.seek(tick);
    auto over = records::takeOverHere(replay);
    records::TakeOverHost host(live, *over);
    records::Demo before = over->before;
    before.events.resize(before.events.size() - over->replayed);
    records::DemoRecorder recorder(host, std::move(before), over->tick);
    try {
      app::playWholeRunFrom(recorder, *display, *over->point);
    } catch (const FirstPicture&) {
    }
    worst = std::max(worst, millisecondsSince(start));
  }
  run.counters["worst_ms"] = worst;
}
BENCHMARK_CAPTURE(takeOver, at_the_tick_shown, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(takeOver, after_a_seek, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tangleburr::bench
