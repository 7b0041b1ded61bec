// The game's own cost: one tick at several snake lengths, and whole headless runs.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "app/whole_run.h"
#include "bench/cycle_course.h"
#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/null_host.h"
#include "records/demo.h"
#include "services/services.h"

namespace tangleburr::bench {
namespace {

using services::ProgramExit;

// The kernel table the figures are of, in the report's context (TANGLEBURR_KERNELS names
// another).
const bool kTableNoted = [] {
  benchmark::AddCustomContext("kernels", std::string(services::kernels().name));
  return true;
}();

// One tick (steering, movement, collisions, the frame) with a snake of tailIndex + 1 points that
// follows a course over the playfield and never meets food, an obstacle or itself.
void tickWithSnake(benchmark::State& run) {
  const int tailIndex = static_cast<int>(run.range(0));
  static const CycleCourse course(31, 31, 289, 150);
  game::GameState state;
  CourseHost host(course, state);
  services::DisplayState display;
  services::Services services(host, display);
  layOnCourse(state, services, course, tailIndex);
  for (auto _ : run) {
    game::runTick(state, services);
  }
  // The setting is only fair while the snake lives and keeps its length.
  if (state.alive != 1 || state.tailIndex != static_cast<float>(tailIndex)) {
    run.SkipWithError("the snake left the course");
  }
  run.SetItemsProcessed(run.iterations());
  run.counters["points"] = tailIndex + 1;
}
BENCHMARK(tickWithSnake)->ArgName("tailIndex")->Arg(19)->Arg(499)->Arg(2000);

// The parts of a tick that go over the whole body, alone, on the same course: the snake's
// drawing, the self-collision test, and the move (the body's shift).
void snakeStep(benchmark::State& run, void (*step)(game::GameState&, services::Services&)) {
  const int tailIndex = static_cast<int>(run.range(0));
  static const CycleCourse course(31, 31, 289, 150);
  game::GameState state;
  CourseHost host(course, state);
  services::DisplayState display;
  services::Services services(host, display);
  layOnCourse(state, services, course, tailIndex);
  for (auto _ : run) {
    step(state, services);
    benchmark::DoNotOptimize(state.alive);
  }
  run.SetItemsProcessed(run.iterations() * (tailIndex + 1));  // items/s = points/s
}
void drawSnake(benchmark::State& run) {
  snakeStep(run, [](game::GameState& state, services::Services& services) {
    game::drawSnake(state, services);
  });
}
void checkSelfCollision(benchmark::State& run) {
  snakeStep(run, [](game::GameState& state, services::Services& /*services*/) {
    game::checkSelfCollision(state);
  });
}
void moveSnake(benchmark::State& run) {
  // The head goes back and forth between two pixels: the move's cost does not depend on where.
  snakeStep(run, [](game::GameState& state, services::Services& services) {
    game::moveSnake(state, services);
    state.direction = state.direction == game::kRight ? game::kLeft : game::kRight;
  });
}
void drawBorder(benchmark::State& run) {
  snakeStep(run, [](game::GameState& /*state*/, services::Services& services) {
    game::drawBorder(services);
  });
}
void drawFood(benchmark::State& run) {
  snakeStep(run, [](game::GameState& state, services::Services& services) {
    game::drawSprite(services, state.foodSprite, state.foodX, state.foodY);
  });
}
void drawScoreLine(benchmark::State& run) {
  snakeStep(run, [](game::GameState& state, services::Services& services) {
    game::drawScoreLine(state, services);
  });
}
BENCHMARK(drawSnake)->ArgName("tailIndex")->Arg(19)->Arg(2000);
BENCHMARK(drawBorder)->ArgName("tailIndex")->Arg(19);
BENCHMARK(drawFood)->ArgName("tailIndex")->Arg(19);
BENCHMARK(drawScoreLine)->ArgName("tailIndex")->Arg(19);
BENCHMARK(checkSelfCollision)->ArgName("tailIndex")->Arg(19)->Arg(2000);
BENCHMARK(moveSnake)->ArgName("tailIndex")->Arg(19)->Arg(2000);

// Steers around the rectangle (140, 90)-(160, 100), which the head starts on at (150, 100)
// heading right, and records the arrows as demo events stamped with their ticks. It sees the
// game's state from the start of the game on, as the run's observer.
class LoopRecorder final : public hosts::NullHost, public game::GameObserver {
 public:
  explicit LoopRecorder(std::uint32_t endTick) { demo_.endTick = endTick; }

  void gameStarted(const game::GameState& state) override { state_ = &state; }
  void tickCompleted(const game::GameState& /*state*/,
                     const services::DisplayState& /*display*/) override {}

  std::optional<std::uint8_t> pollKeyByte() override {
    if (tick() >= *demo_.endTick) {
      throw ProgramExit{0, services::ExitCause::demoEnded};
    }
    if (polled_) {
      return std::nullopt;
    }
    polled_ = true;
    const float x = state_->bodyX[0];
    const float y = state_->bodyY[0];
    float wanted = state_->direction;
    if (y == 100 && x < 160) {
      wanted = game::kRight;
    } else if (x == 160 && y > 90) {
      wanted = game::kUp;
    } else if (y == 90 && x > 140) {
      wanted = game::kLeft;
    } else if (x == 140 && y < 100) {
      wanted = game::kDown;
    }
    if (wanted == state_->direction) {
      return std::nullopt;
    }
    const std::uint8_t arrow = wanted == game::kUp      ? 72
                               : wanted == game::kRight ? 77
                               : wanted == game::kDown  ? 80
                                                        : 75;
    demo_.events.push_back({tick(), arrow});
    return arrow;
  }
  std::uint8_t waitKeyByte() override {
    if (tick() != 1) {
      throw std::runtime_error("the looping snake died");
    }
    demo_.events.push_back({1, 57});
    return 57;
  }
  void pause(const KeyDelivery& /*deliver*/) override {
    ++ticksEnded_;
    polled_ = false;
  }
  float timeOfDay() override { return demo_.timeOfDay; }

  records::Demo& demo() { return demo_; }

 private:
  std::uint32_t tick() const { return ticksEnded_ + 1; }

  const game::GameState* state_ = nullptr;
  records::Demo demo_;
  std::uint32_t ticksEnded_ = 0;
  bool polled_ = false;
};

// A demo of one game whose 20-point snake circles near its start until the demo's end: the
// first time of day from noon on whose food does not lie on the loop (the obstacles never do:
// they keep 40 pixels left or right of the start).
records::Demo makeLoopingDemo(std::uint32_t ticks) {
  for (float timeOfDay = 43200; timeOfDay < 43300; timeOfDay += 1) {
    LoopRecorder recorder(ticks + 1);
    recorder.demo().timeOfDay = timeOfDay;
    services::DisplayState display;
    try {
      app::playWholeRun(recorder, display, &recorder);
      return recorder.demo();
    } catch (const std::runtime_error&) {
      continue;
    }
  }
  throw std::runtime_error("no time of day keeps the loop clear");
}

// Counts the ticks of a replay and whether the snake lived through all of them.
class TickCounter final : public game::GameObserver {
 public:
  void gameStarted(const game::GameState& /*state*/) override { ++games; }
  void tickCompleted(const game::GameState& state,
                     const services::DisplayState& /*display*/) override {
    ++ticks;
    if (state.alive != 1) {
      ++deaths;
    }
  }
  std::uint64_t games = 0;
  std::uint64_t ticks = 0;
  std::uint64_t deaths = 0;
};

// A whole headless run: a demo's title key and arrows played through HeadlessHost by
// playWholeRun until the demo ends, with no trace.
void headlessPlayback(benchmark::State& run) {
  const auto ticks = static_cast<std::uint32_t>(run.range(0));
  static const records::Demo demo = makeLoopingDemo(ticks);
  {
    TickCounter counter;
    hosts::HeadlessHost host(demo);
    services::DisplayState display;
    app::playWholeRun(host, display, &counter);
    if (counter.games != 1 || counter.ticks != ticks || counter.deaths != 0) {
      run.SkipWithError("the demo does not keep the snake alive");
      return;
    }
  }
  for (auto _ : run) {
    hosts::HeadlessHost host(demo);
    services::DisplayState display;
    benchmark::DoNotOptimize(app::playWholeRun(host, display).status);
  }
  run.SetItemsProcessed(run.iterations() * ticks);
  run.counters["demoEvents"] = static_cast<double>(demo.events.size());
}
BENCHMARK(headlessPlayback)->ArgName("ticks")->Arg(200000)->Unit(benchmark::kMillisecond);

// Parsing a long demo, as playback does before the run starts.
void parseLongDemo(benchmark::State& run) {
  static const std::string text = records::formatDemo(makeLoopingDemo(200000));
  for (auto _ : run) {
    auto demo = records::parseDemo(text, "loop.demo");
    benchmark::DoNotOptimize(demo.events.data());
  }
  run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parseLongDemo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tangleburr::bench
