// The key queue, with its freeze and latch policy, in whole runs of the game: a host with a fake
// clock feeds a timeline of key events and window changes through it as the window host does, the
// run is recorded, and the demo is replayed headless. Whatever the host decides about when a byte
// reaches the latch, the replay must give the same trace; and the trace shows what the game saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/game.h"
#include "hosts/headless/headless_host.h"
#include "live_host/gamepad.h"
#include "live_host/key_queue.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/trace.h"
#include "services/services.h"

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSpace = {57};
const Bytes kSpaceUp = {185};
const Bytes kEscape = {1};
const Bytes kEscapeUp = {129};
const Bytes kUp = {0xE0, 72};
const Bytes kUpUp = {0xE0, 200};
const Bytes kLeft = {0xE0, 75};
const Bytes kLeftUp = {0xE0, 203};
const Bytes kPause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};

constexpr int kHeadingUp = 1;
constexpr int kHeadingRight = 2;
constexpr int kHeadingLeft = 4;

struct Away {};
struct Back {};
struct Event {
  double at;  // milliseconds from the start
  std::variant<Bytes, Away, Back> what;
};

// The window host's way with keyboard bytes, on a fake clock: the key queue between the keyboard
// and the services, the freeze held in every call, the pause paced at 60 ticks a second.
class TimelineHost final : public services::Host {
 public:
  TimelineHost(std::vector<Event> events, bool catchTaps, bool focusPause, std::uint32_t lastTick)
      : events_(std::move(events)),
        queue_(KeyQueuePolicy{catchTaps, focusPause}),
        lastTick_(lastTick) {}

  std::vector<double> readTimes;  // when each tick's latch read happened

  void openScreen(services::ScreenView /*view*/) override {}

  std::optional<std::uint8_t> pollKeyByte() override {
    if (queue_.frozen()) {  // the Pause key's last byte went to this read, or the window left
      queue_.holdRead();
      holdWhileFrozen();
    }
    const auto byte = queue_.takeForRead();
    if (!byte) {
      readTimes.push_back(now_);
    }
    return byte;
  }

  std::uint8_t waitKeyByte() override {
    for (;;) {
      holdWhileFrozen();
      if (const auto byte = queue_.take()) {
        return *byte;
      }
      if (!next()) {
        throw services::ProgramExit{0, services::ExitCause::demoEnded};
      }
    }
  }

  void pause(const KeyDelivery& deliver) override {
    if (++ticks_ == lastTick_) {
      throw services::ProgramExit{0, services::ExitCause::demoEnded};
    }
    double deadline = now_ + 1000.0 / 60;
    const KeyQueue::DelayDelivery delivery(queue_, deliver);
    for (;;) {
      const bool frozen = queue_.frozen();
      const bool due = nextEvent_ < events_.size() && events_[nextEvent_].at <= deadline;
      if (!frozen && !due) {
        break;
      }
      const double before = now_;
      if (!next()) {
        if (frozen) {
          throw services::ProgramExit{0, services::ExitCause::demoEnded};
        }
        break;
      }
      if (frozen) {
        deadline += now_ - before;  // the pause's own time does not run while the game stands
      }
    }
    now_ = std::max(now_, deadline);
  }

  float timeOfDay() override { return 4300; }
  bool standardInputRedirected() override { return false; }
  std::optional<std::uint8_t> readStandardInputByte() override { return std::nullopt; }

 private:
  // The next event on the timeline, with the clock moved to it; false when none is left.
  bool next() {
    if (nextEvent_ == events_.size()) {
      return false;
    }
    const Event& event = events_[nextEvent_++];
    now_ = std::max(now_, event.at);
    if (const auto* bytes = std::get_if<Bytes>(&event.what)) {
      queue_.arrive(*bytes);
    } else if (std::holds_alternative<Away>(event.what)) {
      queue_.windowAway();
    } else {
      queue_.windowBack();
    }
    return true;
  }

  void holdWhileFrozen() {
    while (queue_.frozen()) {
      if (!next()) {
        throw services::ProgramExit{0, services::ExitCause::demoEnded};
      }
    }
  }

  std::vector<Event> events_;
  std::size_t nextEvent_ = 0;
  double now_ = 0;
  KeyQueue queue_;
  std::uint32_t ticks_ = 0;
  std::uint32_t lastTick_;
};

struct TickSeen {
  int scanCode;
  int direction;
};

class Collector final : public game::GameObserver {
 public:
  std::string trace;
  std::vector<TickSeen> ticks;

  void gameStarted(const game::GameState& state) override {
    trace += records::formatGameLine(++games_, state);
  }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    trace += records::formatTickLine(static_cast<std::uint32_t>(ticks.size() + 1), state,
                                     records::screenCrc(display));
    ticks.push_back({static_cast<int>(state.scanCode), static_cast<int>(state.direction)});
  }

 private:
  int games_ = 0;
};

services::ExitCause play(services::Host& host, Collector& collector) {
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(host, *display);
  try {
    game::runProgram(*state, services, &collector);
  } catch (const services::ProgramExit& exit) {
    return exit.cause;
  }
  ADD_FAILURE() << "the run did not end";
  return services::ExitCause::demoEnded;
}

struct LiveRun {
  Collector live;
  std::vector<double> readTimes;
  services::ExitCause cause;
};

// Plays the timeline live, then checks that the recorded demo replays to the same trace.
LiveRun playAndReplay(const std::vector<Event>& events, bool catchTaps, bool focusPause = true,
                      std::uint32_t lastTick = 200) {
  TimelineHost host(events, catchTaps, focusPause, lastTick);
  records::DemoRecorder recorder(host);
  LiveRun run;
  run.cause = play(recorder, run.live);
  run.readTimes = host.readTimes;
  const records::Demo demo = records::parseDemo(
      records::formatDemo(recorder.finish(run.cause == services::ExitCause::escapeInPlay)),
      "recorded");
  HeadlessHost replay(demo);
  Collector replayed;
  play(replay, replayed);
  EXPECT_EQ(replayed.trace, run.live.trace) << "the recorded demo replays differently";
  return run;
}

// The number of the first tick (from 1) that read `code`, or 0.
std::size_t firstRead(const LiveRun& run, int code) {
  for (std::size_t i = 0; i < run.live.ticks.size(); ++i) {
    if (run.live.ticks[i].scanCode == code) {
      return i + 1;
    }
  }
  return 0;
}

std::vector<Event> startThen(std::vector<Event> later) {
  std::vector<Event> events = {{5, kSpace}, {40, kSpaceUp}};
  events.insert(events.end(), later.begin(), later.end());
  return events;
}

// A tap of Up inside one tick's pause: lost, as on the PC, unless catching taps holds it.
TEST(Timeline, ATapIsLostFaithfullyAndSeenWithTheAid) {
  const auto events = startThen({{300, kUp}, {302, kUpUp}});
  for (const bool catchTaps : {false, true}) {
    SCOPED_TRACE(catchTaps ? "catching taps" : "faithful");
    const LiveRun run = playAndReplay(events, catchTaps);
    ASSERT_GT(run.live.ticks.size(), 30U);
    EXPECT_EQ(firstRead(run, 72) != 0, catchTaps);
    EXPECT_NE(firstRead(run, 200), 0U);
    EXPECT_EQ(run.live.ticks.back().direction, catchTaps ? kHeadingUp : kHeadingRight);
  }
}

// Two turns inside one tick: when catching taps the snake makes both, a tick apart.
TEST(Timeline, TwoTurnsInOneTickBothCountWithTheAid) {
  const auto events = startThen({{300, kUp}, {301, kUpUp}, {302, kLeft}, {303, kLeftUp}});
  const LiveRun faithful = playAndReplay(events, false);
  EXPECT_EQ(faithful.live.ticks.back().direction, kHeadingRight);
  const LiveRun aided = playAndReplay(events, true);
  const std::size_t up = firstRead(aided, 72);
  ASSERT_NE(up, 0U);
  EXPECT_EQ(firstRead(aided, 200), up + 1);
  EXPECT_EQ(firstRead(aided, 75), up + 2);
  EXPECT_EQ(aided.live.ticks.back().direction, kHeadingLeft);
}

// The reads of the latch from `from` to `to` milliseconds, both excluded.
std::size_t readsBetween(const LiveRun& run, double from, double to) {
  std::size_t reads = 0;
  for (const double at : run.readTimes) {
    reads += at > from && at < to ? 1 : 0;
  }
  return reads;
}

// The Pause key in play: once its bytes are in the latch no tick reads it until the next press
// (a release is none), whose bytes reach the latch and steer; the pace then goes on.
TEST(Timeline, ThePauseKeyHoldsTheGameUntilTheNextPress) {
  const auto events = startThen({{300, kPause}, {1300, kLeftUp}, {2300, kUp}, {2400, kUpUp}});
  for (const bool catchTaps : {false, true}) {
    SCOPED_TRACE(catchTaps ? "catching taps" : "faithful");
    const LiveRun run = playAndReplay(events, catchTaps);
    // When catching taps the Pause key's first code is read on its own before the second stops all.
    EXPECT_EQ(readsBetween(run, 300 + 1000.0 / 60, 2300), 0U);
    const std::size_t up = firstRead(run, 72);
    ASSERT_NE(up, 0U);
    EXPECT_EQ(run.live.ticks[up - 1].direction, kHeadingUp);
    // Faithfully the first tick after the hold reads the press; when catching taps the ticks read
    // the Pause key's two codes and the release that came meanwhile first.
    if (catchTaps) {
      EXPECT_EQ(up, firstRead(run, 0x45) + 3);
      EXPECT_EQ(run.live.ticks[up - 2].scanCode, 0xCB);
    } else {
      ASSERT_GE(up, 2U);
      EXPECT_EQ(run.live.ticks[up - 2].scanCode, 185);  // the last byte before the Pause key
    }
    EXPECT_GT(readsBetween(run, 2300, 3000), 40U);
  }
}

// Pause on the title screen: its 1D ends the title wait, and the game stands in its first ticks
// until the next press, which a tick then reads: an arrow steers at once.
TEST(Timeline, ThePauseKeyOnTheTitleHoldsTheFirstTicks) {
  const std::vector<Event> events = {{5, kPause}, {1000, kUp}, {1100, kUpUp}};
  for (const bool catchTaps : {false, true}) {
    SCOPED_TRACE(catchTaps ? "catching taps" : "faithful");
    const LiveRun run = playAndReplay(events, catchTaps);
    EXPECT_EQ(readsBetween(run, 5 + 1000.0 / 60 + 1, 1000), 0U);
    // Faithfully the first tick reads the press; when catching taps the first ticks read the Pause
    // key's bytes that the wait left: 1D (the wait took E1 and 1D), 45, then E1 9D C5.
    EXPECT_EQ(firstRead(run, 72), catchTaps ? 4U : 1U);
    EXPECT_EQ(run.live.ticks.back().direction, kHeadingUp);
  }
}

// Escape as the key that ends the Pause key's hold: it quits, as it would in play.
TEST(Timeline, EscapeAfterThePauseKeyQuits) {
  const auto events = startThen({{300, kPause}, {900, kEscape}, {1100, kEscapeUp}});
  for (const bool catchTaps : {false, true}) {
    SCOPED_TRACE(catchTaps ? "catching taps" : "faithful");
    const LiveRun run = playAndReplay(events, catchTaps);
    EXPECT_EQ(run.cause, services::ExitCause::escapeInPlay);
    EXPECT_LT(run.live.ticks.size(), 25U);
  }
}

// Leaving the window holds the game until it is back and a key is pressed; turned off, the
// game runs on.
TEST(Timeline, LeavingTheWindowHoldsTheGameUnlessTurnedOff) {
  const auto events = startThen({{300, Away{}}, {800, Back{}}, {1200, kUp}, {1250, kUpUp}});
  const LiveRun held = playAndReplay(events, false, true);
  for (const double at : held.readTimes) {
    EXPECT_FALSE(at > 317 && at < 1200) << "a tick read the latch at " << at << " ms";
  }
  EXPECT_EQ(held.live.ticks.back().direction, kHeadingUp);
  const LiveRun running = playAndReplay(events, false, false);
  std::size_t readsWhileAway = 0;
  for (const double at : running.readTimes) {
    readsWhileAway += at > 300 && at < 1200 ? 1 : 0;
  }
  EXPECT_GT(readsWhileAway, 50U);
}

// A controller's bytes take the keyboard's way: A starts the game, the stick steers, Start
// freezes like the Pause key and a face button goes on; the demo holds them and replays.
TEST(Timeline, AControllersKeysPlayAndReplayLikeTheKeyboards) {
  GamepadKeys pad;
  const std::vector<Event> events = {
      {5, pad.button(PadButton::south, true)},   {40, pad.button(PadButton::south, false)},
      {300, pad.axis(PadAxis::leftY, -30000)},   {400, pad.axis(PadAxis::leftY, 0)},
      {500, pad.button(PadButton::start, true)}, {520, pad.button(PadButton::start, false)},
      {1500, pad.button(PadButton::east, true)}, {1550, pad.button(PadButton::east, false)},
  };
  ASSERT_EQ(std::get<Bytes>(events[2].what), kUp);
  const LiveRun run = playAndReplay(events, false);
  const std::size_t up = firstRead(run, 72);
  ASSERT_NE(up, 0U);
  EXPECT_EQ(run.live.ticks[up - 1].direction, kHeadingUp);
  EXPECT_EQ(readsBetween(run, 520, 1500), 0U);
  // The first tick after the freeze reads the face button's Space.
  const auto after = std::find_if(run.readTimes.begin(), run.readTimes.end(),
                                  [](double at) { return at >= 1500; });
  ASSERT_NE(after, run.readTimes.end());
  EXPECT_EQ(run.live.ticks[static_cast<std::size_t>(after - run.readTimes.begin())].scanCode, 57);
}

}  // namespace
}  // namespace tangleburr::hosts
