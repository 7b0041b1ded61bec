// The player's controls in the window, under an X server (run by comfort_test.py's
// controls_in_window case, which starts a private Xvfb): a whole run played by a game controller
// alone, the Controls screen included, from the title to a second game and out; runs steered to
// a food by two keys and by one switch, and one ended by the switch held long, that replay
// headless to the same trace; and, for each kind of input, a bound one's bytes reaching the latch
// in place of the old one's. A test thread plays as a player would, waiting each time for the run
// to show what it did (a line of the trace, an event seen by SDL), never for a time.

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../host/virtual_controller.h"
#include "app/whole_run.h"
#include "game/game_cycle.h"
#include "hosts/headless/headless_host.h"
#include "hosts/window/window_host.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/replay.h"
#include "records/trace.h"

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Far beyond any wait of a healthy run: a test that gets here has failed.
constexpr auto kHang = std::chrono::seconds(15);

// A tick's line of the trace, its fields by name.
struct Tick {
  int direction = 0;
  int x = 0;
  int y = 0;
  int score = 0;
  int alive = 1;
  int foodX = 0;
  int foodY = 0;
};

Tick tickOf(const std::string& line) {
  std::istringstream fields(line);
  std::string word;
  double values[11] = {};
  fields >> word;
  for (double& value : values) {
    fields >> value;
  }
  return {static_cast<int>(values[2]), static_cast<int>(values[3]), static_cast<int>(values[4]),
          static_cast<int>(values[6]), static_cast<int>(values[7]), static_cast<int>(values[8]),
          static_cast<int>(values[9])};
}

// What the run shows the test thread: the trace's lines as they are made, and SDL's events as
// the window's thread queues them.
class Watched {
 public:
  void line(std::string_view text) {
    const std::lock_guard lock(mutex_);
    trace_ += text;
    if (text.starts_with("tick ")) {
      ticks_.push_back(tickOf(std::string(text)));
    } else {
      ++games_;
    }
    changed_.notify_all();
  }
  void event(const SDL_Event& event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  // Waits until `seen` holds for the ticks so far and the games begun; false after kHang.
  bool waitFor(const std::function<bool(const std::vector<Tick>&, int)>& seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return seen(ticks_, games_); });
  }
  // Waits for a controller's button event of this type; false after kHang.
  bool waitForButton(Uint32 type, Uint8 button) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] {
      for (std::size_t i = eventsRead_; i < events_.size(); ++i) {
        if (events_[i].type == type && events_[i].cbutton.button == button) {
          eventsRead_ = i + 1;
          return true;
        }
      }
      return false;
    });
  }
  void end() {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Waits for the run to end; false after kHang.
  bool waitForEnd() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return ended_; });
  }
  std::string trace() {
    const std::lock_guard lock(mutex_);
    return trace_;
  }
  Tick last() {
    const std::lock_guard lock(mutex_);
    return ticks_.empty() ? Tick{} : ticks_.back();
  }
  std::size_t tickCount() {
    const std::lock_guard lock(mutex_);
    return ticks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string trace_;
  std::vector<Tick> ticks_;
  int games_ = 0;
  std::vector<SDL_Event> events_;
  std::size_t eventsRead_ = 0;
  bool ended_ = false;
};

int watchEvents(void* watched, SDL_Event* event) {
  static_cast<Watched*>(watched)->event(*event);
  return 0;
}

// The trace, as the session makes it, told to the host and to the test.
class TraceTold final : public game::GameObserver {
 public:
  TraceTold(DesktopHost& host, Watched& watched)
      : writer_([&host, &watched](std::string_view line) {
          host.heardTrace(line);
          watched.line(line);
        }) {}
  void gameStarted(const game::GameState& state) override { writer_.gameStarted(state); }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    writer_.tickCompleted(state, display);
  }

 private:
  records::TraceWriter writer_;
};

// The heading that `want` is from `heading`, in quarters clockwise.
int quartersClockwise(int heading, int want) { return ((want - heading) % 4 + 4) % 4; }

// Where the snake should head next to reach the food: across first, then up or down.
int towardFood(const Tick& tick) {
  if (tick.x < tick.foodX + 2) {
    return 2;
  }
  if (tick.x > tick.foodX + 7) {
    return 4;
  }
  return tick.y < tick.foodY + 2 ? 3 : 1;
}

// A window of its own for each test, and the events it queues watched.
class WindowControls : public testing::Test {
 protected:
  void SetUp() override {
    // A bare X server gives the window no focus, and SDL would keep a controller's events from
    // a window without it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    settings_.play.scale = 1;
    settings_.play.focusPause = false;
    settings_.timeOfDay = 43200;
  }
  void TearDown() override {
    if (pad_ != nullptr) {
      SDL_JoystickClose(pad_);
      SDL_JoystickDetachVirtual(padIndex_);
    }
    SDL_DelEventWatch(watchEvents, &watched_);
  }

  std::unique_ptr<DesktopHost> makeHost() {
    auto host = makeDesktopHost(settings_);
    SDL_AddEventWatch(watchEvents, &watched_);
    return host;
  }

  // A virtual controller, once the host has opened it (it does as it hears of it).
  bool plugIn() {
    padIndex_ = host_test::attachVirtualController();
    pad_ = padIndex_ >= 0 ? SDL_JoystickOpen(padIndex_) : nullptr;
    if (pad_ == nullptr) {
      return false;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
    const auto giveUp = Clock::now() + kHang;
    while (SDL_GameControllerFromInstanceID(id) == nullptr && Clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polls the host's state
    }
    return SDL_GameControllerFromInstanceID(id) != nullptr;
  }
  // A button pressed and let go, each seen by the window's thread before the next.
  bool tap(SDL_GameControllerButton button) { return hold(button) && letGo(button); }
  bool hold(SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(pad_, button, 1);
    return watched_.waitForButton(SDL_CONTROLLERBUTTONDOWN, static_cast<Uint8>(button));
  }
  bool letGo(SDL_GameControllerButton button) {
    SDL_JoystickSetVirtualButton(pad_, button, 0);
    return watched_.waitForButton(SDL_CONTROLLERBUTTONUP, static_cast<Uint8>(button));
  }
  // A key pressed or let go, as the window's keyboard would give it.
  static void key(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
  }

  // Plays the whole run on `host` while `player` plays it on a thread of its own; the run's
  // end and what it recorded.
  struct Played {
    app::RunEnd end;
    records::Demo demo;
    std::string trace;
  };
  // `player` says whether it ended the run itself; if not, the window is closed.
  Played play(DesktopHost& host, const std::function<bool()>& player) {
    records::DemoRecorder recorder(host);
    TraceTold told(host, watched_);
    auto display = std::make_unique<services::DisplayState>();
    std::thread playing([&] {
      bool ended = false;
      [&] { ended = player(); }();
      if (!ended) {
        // The player is done, or gave up: closing the window ends the run where it was left.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    });
    const app::RunEnd end = app::playWholeRun(recorder, *display, &told);
    watched_.end();
    playing.join();
    return {end,
            records::parseDemo(records::formatDemo(
                                   recorder.finish(end.cause == services::ExitCause::escapeInPlay)),
                               "recorded"),
            watched_.trace()};
  }

  // The trace of the demo replayed headless, as --playback FILE --headless --trace writes it.
  static std::string replayed(const records::Demo& demo) {
    HeadlessHost replay(demo);
    std::string trace;
    records::TraceWriter writer(trace);
    auto display = std::make_unique<services::DisplayState>();
    app::playWholeRun(replay, *display, &writer);
    return trace;
  }

  void steerToFood(const char* turning);
  bool controllerAlone();

  DesktopSettings settings_;
  Watched watched_;
  int padIndex_ = -1;
  SDL_Joystick* pad_ = nullptr;
};

bool started(const std::vector<Tick>& ticks, int /*games*/) { return !ticks.empty(); }

// A step of the player's that must come to pass, or the player gives up.
#define PLAY(step)                           \
  if (!(step)) {                             \
    ADD_FAILURE() << "did not come: " #step; \
    return false;                            \
  }

// Start, the Controls screen, steer, die, the next game, help, pause, quit: a controller alone.
TEST_F(WindowControls, AControllerAlonePlaysFromTheStartToASecondGame) {
  auto host = makeHost();
  std::array<std::uint8_t, services::kScreenBytes> pixels{};
  std::array<services::Rgb6, 256> palette{};
  host->openScreen({pixels.data(), palette.data()});
  bool played = false;
  const Played run = play(*host, [&] {
    played = controllerAlone();
    return played;
  });
  ASSERT_TRUE(played);
  EXPECT_EQ(run.end.status, 0);
  EXPECT_EQ(run.end.cause, services::ExitCause::escapeInPlay);
  EXPECT_EQ(replayed(run.demo), run.trace) << "the recorded demo replays differently";
}

bool WindowControls::controllerAlone() {
  {
    PLAY(plugIn());
    // The Controls screen from the title: Up's row first; A asks for its input, Y is given;
    // the d-pad's up goes round to Done, and A keeps it.
    PLAY(tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    PLAY(tap(SDL_CONTROLLER_BUTTON_A));
    PLAY(tap(SDL_CONTROLLER_BUTTON_Y));
    PLAY(tap(SDL_CONTROLLER_BUTTON_DPAD_UP));
    PLAY(tap(SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(watched_.tickCount(), 0U) << "the screen holds the title";
    // A leaves the title.
    PLAY(tap(SDL_CONTROLLER_BUTTON_A));
    PLAY(watched_.waitFor(started));
    // Y, now Up, steers up (held until a tick has read it), to the wall.
    PLAY(hold(SDL_CONTROLLER_BUTTON_Y));
    PLAY(watched_.waitFor([](const auto& ticks, int) { return ticks.back().direction == 1; }));
    PLAY(letGo(SDL_CONTROLLER_BUTTON_Y));
    PLAY(watched_.waitFor([](const auto& ticks, int) { return ticks.back().alive == 0; }));
    // Back at the game-over line: the next game's title.
    PLAY(tap(SDL_CONTROLLER_BUTTON_BACK));
    PLAY(watched_.waitFor([](const auto&, int games) { return games == 2; }));
    // The left shoulder opens the help, which a press closes; A then leaves the title.
    PLAY(tap(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    PLAY(tap(SDL_CONTROLLER_BUTTON_B));
    const std::size_t before = watched_.tickCount();
    PLAY(tap(SDL_CONTROLLER_BUTTON_A));
    PLAY(watched_.waitFor([&](const auto& ticks, int) { return ticks.size() > before; }));
    // Start freezes the game and a press goes on; Back in play ends the program.
    PLAY(tap(SDL_CONTROLLER_BUTTON_START));
    PLAY(tap(SDL_CONTROLLER_BUTTON_X));
    const std::size_t frozen = watched_.tickCount();
    PLAY(watched_.waitFor([&](const auto& ticks, int) { return ticks.size() > frozen + 2; }));
    // Back held ends the run at the tick that reads it.
    PLAY(hold(SDL_CONTROLLER_BUTTON_BACK));
    PLAY(watched_.waitForEnd());
    SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_BACK, 0);
    return true;
  }
}

// Two keys (left and right of the heading) or one switch (a quarter clockwise a press) take the
// snake to the food; the latch got arrows, so the recorded demo replays to the same trace.
void WindowControls::steerToFood(const char* turning) {
  settings_.play.turning = turning;
  const bool oneSwitch = std::string(turning) == "one-switch";
  auto host = makeHost();
  std::array<std::uint8_t, services::kScreenBytes> pixels{};
  std::array<services::Rgb6, 256> palette{};
  host->openScreen({pixels.data(), palette.data()});
  bool fed = false;
  const Played run = play(*host, [&] {
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_SPACE, false);
    PLAY(watched_.waitFor(started));
    for (int turns = 0; turns < 40; ++turns) {
      const Tick now = watched_.last();
      if (now.score > 0 || now.alive == 0) {
        break;
      }
      const int quarters = quartersClockwise(now.direction, towardFood(now));
      if (quarters == 0) {
        const std::size_t seen = watched_.tickCount();
        PLAY(watched_.waitFor([&](const auto& ticks, int) {
          const Tick& last = ticks.back();
          return ticks.size() > seen &&
                 (towardFood(last) != last.direction || last.score > 0 || last.alive == 0);
        }));
        continue;
      }
      // Two keys turn either way; one switch only clockwise, a quarter a press.
      const SDL_Scancode which =
          !oneSwitch && quarters == 3 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT;
      const int heading = now.direction;
      key(which, true);
      PLAY(watched_.waitFor(
          [&](const auto& ticks, int) { return ticks.back().direction != heading; }));
      key(which, false);
    }
    fed = watched_.last().score > 0;
    return false;
  });
  const std::string& trace = run.trace;
  EXPECT_TRUE(fed) << "the snake did not reach the food:\n"
                   << trace.substr(trace.size() > 3000 ? trace.size() - 3000 : 0);
  EXPECT_EQ(run.end.cause, services::ExitCause::windowClosed);
  EXPECT_EQ(replayed(run.demo), run.trace) << "the recorded demo replays differently";
}

TEST_F(WindowControls, TwoKeysSteerToAFoodAndReplay) { steerToFood("two-keys"); }
TEST_F(WindowControls, OneSwitchSteersToAFoodAndReplays) { steerToFood("one-switch"); }

// The switch held long is Escape, which ends the program in play: its press stays in the latch
// while the switch is down, so the tick that reads the latch sees it.
TEST_F(WindowControls, OneSwitchHeldLongEndsTheRunAndReplays) {
  settings_.play.turning = "one-switch";
  auto host = makeHost();
  std::array<std::uint8_t, services::kScreenBytes> pixels{};
  std::array<services::Rgb6, 256> palette{};
  host->openScreen({pixels.data(), palette.data()});
  const Played run = play(*host, [&] {
    key(SDL_SCANCODE_SPACE, true);
    key(SDL_SCANCODE_SPACE, false);
    PLAY(watched_.waitFor(started));
    // Held: a quarter clockwise of right first, then Escape.
    key(SDL_SCANCODE_RIGHT, true);
    PLAY(watched_.waitFor([](const auto& ticks, int) { return ticks.back().direction == 3; }));
    PLAY(watched_.waitForEnd());
    return true;
  });
  EXPECT_EQ(run.end.status, 0);
  EXPECT_EQ(run.end.cause, services::ExitCause::escapeInPlay);
  EXPECT_EQ(replayed(run.demo), run.trace) << "the recorded demo replays differently";
}

// An input of one kind, as the test gives it: a key, a controller's button, an axis pushed, a
// hat's direction.
struct Given {
  enum class Kind { key, button, axis, hat } kind;
  int which;      // the scancode, button, axis or hat direction
  int value = 0;  // an axis's
};

// The bytes of each kind of input bound to up reach the latch, and up's old inputs' no longer do.
TEST_F(WindowControls, EachKindOfInputBoundSendsItsActionsBytesAndTheOldNone) {
  struct Case {
    const char* binding;
    Given bound;
    Given old;
  };
  const Case cases[] = {
      {"up=W", {Given::Kind::key, SDL_SCANCODE_W}, {Given::Kind::key, SDL_SCANCODE_UP}},
      {"up=pad:guide",
       {Given::Kind::button, SDL_CONTROLLER_BUTTON_GUIDE},
       {Given::Kind::button, SDL_CONTROLLER_BUTTON_DPAD_UP}},
      {"up=pad:righty-",
       {Given::Kind::axis, SDL_CONTROLLER_AXIS_RIGHTY, -30000},
       {Given::Kind::axis, SDL_CONTROLLER_AXIS_LEFTY, -30000}},
      {"up=pad:dpleft", {Given::Kind::hat, SDL_HAT_LEFT}, {Given::Kind::hat, SDL_HAT_UP}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binding);
    settings_.play.bindings = {c.binding};
    if (c.bound.kind == Given::Kind::hat) {
      settings_.play.bindings.push_back("left=Left,Keypad 4,pad:leftx-");  // dpleft was left's
    }
    auto host = makeHost();
    std::array<std::uint8_t, services::kScreenBytes> pixels{};
    std::array<services::Rgb6, 256> palette{};
    host->openScreen({pixels.data(), palette.data()});
    SDL_Joystick* stick = nullptr;
    int index = -1;
    if (c.bound.kind != Given::Kind::key) {
      if (c.bound.kind == Given::Kind::hat) {
        // A controller whose d-pad is a hat, as many are, with its mapping as SDL's database
        // has one for each such pad (the hat is the d-pad), known before it is plugged in.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_UP;  // the buttons before the d-pad's
        desc.nhats = 1;
        desc.name = "virtual pad with a hat";
        const int first = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(first, 0) << SDL_GetError();
        char guid[33];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(first), guid, sizeof guid);
        SDL_JoystickDetachVirtual(first);
        for (int digit = 4; digit < 8; ++digit) {
          guid[digit] = '0';  // a mapping's GUID goes without the name's CRC
        }
        const std::string mapping =
            std::string(guid) +
            ",virtual pad with a hat,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,"
            "leftstick:b7,rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:h0.1,"
            "dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
            "lefttrigger:a4,righttrigger:a5";
        ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
        index = SDL_JoystickAttachVirtualEx(&desc);
      } else {
        index = host_test::attachVirtualController();
      }
      stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
      ASSERT_NE(stick, nullptr) << SDL_GetError();
    }
    Bytes delivered;
    const services::Host::KeyDelivery deliver = [&delivered](std::uint8_t byte) {
      delivered.push_back(byte);
      return true;
    };
    const auto give = [&](const Given& input, bool down) {
      switch (input.kind) {
        case Given::Kind::key:
          key(static_cast<SDL_Scancode>(input.which), down);
          break;
        case Given::Kind::button:
          SDL_JoystickSetVirtualButton(stick, input.which, down ? 1 : 0);
          break;
        case Given::Kind::axis:
          SDL_JoystickSetVirtualAxis(stick, input.which,
                                     static_cast<Sint16>(down ? input.value : 0));
          break;
        case Given::Kind::hat:
          SDL_JoystickSetVirtualHat(stick, 0,
                                    static_cast<Uint8>(down ? input.which : SDL_HAT_CENTERED));
          break;
      }
    };
    // Pauses until `count` bytes have come.
    const auto until = [&](std::size_t count) {
      const auto giveUp = Clock::now() + kHang;
      while (delivered.size() < count && Clock::now() < giveUp) {
        host->pause(deliver);
      }
      return delivered.size() >= count;
    };
    if (stick != nullptr) {
      // Opened by the host as it hears of it.
      const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
      const auto giveUp = Clock::now() + kHang;
      while (SDL_GameControllerFromInstanceID(id) == nullptr && Clock::now() < giveUp) {
        host->pause(deliver);
      }
    }
    give(c.bound, true);
    ASSERT_TRUE(until(2));
    EXPECT_EQ(delivered, (Bytes{0xE0, 72}));
    give(c.bound, false);
    ASSERT_TRUE(until(4));
    EXPECT_EQ(delivered, (Bytes{0xE0, 72, 0xE0, 200}));
    // The old input, then the bound one again: once its bytes are here, the old one's would be.
    delivered.clear();
    give(c.old, true);
    host->pause(deliver);
    give(c.old, false);
    host->pause(deliver);
    give(c.bound, true);
    ASSERT_TRUE(until(2));
    EXPECT_EQ(delivered, (Bytes{0xE0, 72})) << "the old input sent its bytes";
    give(c.bound, false);
    ASSERT_TRUE(until(4));
    if (stick != nullptr) {
      SDL_JoystickClose(stick);
      SDL_JoystickDetachVirtual(index);
    }
  }
}

// The Controls screen's bindings are kept in the settings file and used by the next run; a bad
// bind line there is told in one line, and the defaults are used.
TEST_F(WindowControls, BindingsAreRememberedAndABadLineGivesTheDefaults) {
  const std::string folder = testing::TempDir() + "controls_settings";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  settings_.settingsFile = folder + "/settings";
  std::vector<std::string> said;
  settings_.note = [&said](const std::string& line) { said.push_back(line); };
  std::array<std::uint8_t, services::kScreenBytes> pixels{};
  std::array<services::Rgb6, 256> palette{};
  Bytes delivered;
  const services::Host::KeyDelivery deliver = [&delivered](std::uint8_t byte) {
    delivered.push_back(byte);
    return true;
  };
  // Pauses until `count` bytes have come.
  const auto until = [&](DesktopHost& host, std::size_t count) {
    const auto giveUp = Clock::now() + kHang;
    while (delivered.size() < count && Clock::now() < giveUp) {
      host.pause(deliver);
    }
    return delivered.size() >= count;
  };
  const auto tapKey = [](SDL_Scancode scancode) {
    key(scancode, true);
    key(scancode, false);
  };
  {
    auto host = makeHost();
    host->openScreen({pixels.data(), palette.data()});
    // F2: the Controls screen; Enter on Up's row, W for it; Up goes round to Done, Enter.
    for (const SDL_Scancode scancode : {SDL_SCANCODE_F2, SDL_SCANCODE_RETURN, SDL_SCANCODE_W,
                                        SDL_SCANCODE_UP, SDL_SCANCODE_RETURN, SDL_SCANCODE_W}) {
      tapKey(scancode);
    }
    ASSERT_TRUE(until(*host, 4));
    EXPECT_EQ(delivered, (Bytes{0xE0, 72, 0xE0, 200})) << "W is up";
  }
  std::ifstream file(*settings_.settingsFile);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nbind up=pad:dpup,pad:lefty-,W\n"), std::string::npos) << text;
  {
    delivered.clear();
    auto host = makeHost();
    host->openScreen({pixels.data(), palette.data()});
    tapKey(SDL_SCANCODE_UP);  // nobody's now: nothing
    tapKey(SDL_SCANCODE_W);
    ASSERT_TRUE(until(*host, 4));
    EXPECT_EQ(delivered, (Bytes{0xE0, 72, 0xE0, 200})) << "W is still up";
  }
  std::ofstream(*settings_.settingsFile) << "bind up=Wubble\nbind down=S\n";
  said.clear();
  {
    delivered.clear();
    auto host = makeHost();
    host->openScreen({pixels.data(), palette.data()});
    tapKey(SDL_SCANCODE_S);  // not down: the defaults
    tapKey(SDL_SCANCODE_UP);
    ASSERT_TRUE(until(*host, 6));
    EXPECT_EQ(delivered, (Bytes{31, 159, 0xE0, 72, 0xE0, 200}));
  }
  std::size_t told = 0;
  for (const std::string& line : said) {
    told += line.find("Wubble") != std::string::npos ? 1U : 0U;
  }
  EXPECT_EQ(told, 1U) << "one line for the bad binding";
  std::filesystem::remove_all(folder);
}

// Watching a demo with a controller alone: A pauses, the d-pad steps, Back stops watching.
TEST_F(WindowControls, AControllerAloneWatchesADemo) {
  settings_.watching = true;
  const records::Demo demo = records::parseDemo(
      "TANGLEBURR-DEMO 1\ntime-of-day 43200\nkey 1 57\nkey 1 185\nend 2000\n", "watched");
  records::Replay replay(demo, demo.timeOfDay);
  auto host = makeHost();
  bool watched = false;
  std::thread player([&] {
    watched = [&] {
      PLAY(plugIn());
      PLAY(tap(SDL_CONTROLLER_BUTTON_A));
      PLAY(tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
      PLAY(hold(SDL_CONTROLLER_BUTTON_BACK));
      PLAY(watched_.waitForEnd());
      return true;
    }();
    if (!watched) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  });
  const services::ProgramExit exit = host->watch(replay);
  watched_.end();
  player.join();
  EXPECT_TRUE(watched);
  EXPECT_EQ(exit.cause, services::ExitCause::watchingStopped);
}

}  // namespace
}  // namespace tangleburr::hosts
