// The window's keyboard on SDL key events made by hand: no display needed.

#include "hosts/window/window_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Action = WindowKeys::HostAction;

constexpr InputMap kMap = InputMap::window();

SDL_KeyboardEvent keyEvent(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_KeyboardEvent key{};
  key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  key.state = down ? SDL_PRESSED : SDL_RELEASED;
  key.repeat = repeat ? 1 : 0;
  key.keysym.scancode = scancode;
  return key;
}

struct Step {
  SDL_Scancode scancode;
  bool down;
  bool repeat;
  Bytes sent;
  Action action;
};

TEST(WindowKeys, TheHostsOwnKeysNeverReachTheGame) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } scenarios[] = {
      {"F11 toggles full screen once per press; its repeats and release send nothing",
       {{SDL_SCANCODE_F11, true, false, {}, Action::fullScreen},
        {SDL_SCANCODE_F11, true, true, {}, Action::none},
        {SDL_SCANCODE_F11, false, false, {}, Action::none},
        {SDL_SCANCODE_F11, true, true, {}, Action::none},  // held from before the focus
        {SDL_SCANCODE_F11, false, false, {}, Action::none}}},
      {"Alt+Enter: Alt reaches the game, Enter and its release do not",
       {{SDL_SCANCODE_LALT, true, false, {56}, Action::none},
        {SDL_SCANCODE_RETURN, true, false, {}, Action::fullScreen},
        {SDL_SCANCODE_RETURN, true, true, {}, Action::none},
        {SDL_SCANCODE_RETURN, false, false, {}, Action::none},
        {SDL_SCANCODE_LALT, false, false, {184}, Action::none},
        {SDL_SCANCODE_RETURN, true, false, {28}, Action::none}}},
      {"F12 and Print Screen take a screenshot once per press, and none of it reaches the game",
       {{SDL_SCANCODE_F12, true, false, {}, Action::screenshot},
        {SDL_SCANCODE_F12, true, true, {}, Action::none},
        {SDL_SCANCODE_F12, false, false, {}, Action::none},
        {SDL_SCANCODE_PRINTSCREEN, true, false, {}, Action::screenshot},
        {SDL_SCANCODE_PRINTSCREEN, false, false, {}, Action::none}}},
      {"F1 opens the help once per press, and none of it reaches the game",
       {{SDL_SCANCODE_F1, true, false, {}, Action::help},
        {SDL_SCANCODE_F1, true, true, {}, Action::none},
        {SDL_SCANCODE_F1, false, false, {}, Action::none}}},
      {"F5 sends the run to the board once per press, and none of it reaches the game",
       {{SDL_SCANCODE_F5, true, false, {}, Action::sendRun},
        {SDL_SCANCODE_F5, true, true, {}, Action::none},
        {SDL_SCANCODE_F5, false, false, {}, Action::none}}},
      {"Ctrl+- and Ctrl+= step the pace, repeats step on; Ctrl reaches the game, - and = "
       "do not, nor their releases; without Ctrl they are the game's",
       {{SDL_SCANCODE_LCTRL, true, false, {29}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, {}, Action::slower},
        {SDL_SCANCODE_MINUS, true, true, {}, Action::slower},
        {SDL_SCANCODE_MINUS, false, false, {}, Action::none},
        {SDL_SCANCODE_EQUALS, true, false, {}, Action::faster},
        {SDL_SCANCODE_EQUALS, false, false, {}, Action::none},
        {SDL_SCANCODE_KP_PLUS, true, false, {}, Action::faster},
        {SDL_SCANCODE_KP_PLUS, false, false, {}, Action::none},
        {SDL_SCANCODE_LCTRL, false, false, {157}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, {12}, Action::none},
        {SDL_SCANCODE_LCTRL, true, false, {29}, Action::none},
        {SDL_SCANCODE_MINUS, true, true, {12}, Action::none},
        {SDL_SCANCODE_MINUS, false, false, {140}, Action::none}}},
      {"Pause sends its sequence, Ctrl+Pause is Break",
       {{SDL_SCANCODE_PAUSE, true, false, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, Action::none},
        {SDL_SCANCODE_PAUSE, false, false, {}, Action::none},
        {SDL_SCANCODE_LCTRL, true, false, {29}, Action::none},
        {SDL_SCANCODE_PAUSE, true, false, {0xE0, 0x46, 0xE0, 0xC6}, Action::none}}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    std::vector<Bytes> sent;
    WindowKeys keys(kMap, [&sent](const Bytes& bytes) { sent.push_back(bytes); });
    int number = 0;
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(++number);
      sent.clear();
      EXPECT_EQ(keys.handle(keyEvent(step.scancode, step.down, step.repeat)), step.action);
      EXPECT_EQ(sent.empty() ? Bytes{} : sent.front(), step.sent);
      EXPECT_LE(sent.size(), 1U) << "one key event, one call";
    }
  }
}

// While the game stands still, a Ctrl press waits for the key after it: a pace key makes it the
// host's; anything else sends it first, so that the bytes are those of a Ctrl that went at once.
TEST(WindowKeys, CtrlForAPaceKeyWhileStandingIsTheHosts) {
  struct Standing {
    SDL_Scancode scancode;
    bool down;
    bool repeat;
    bool standing;
    Bytes sent;  // every call's bytes, one after the other
    Action action;
  };
  const struct {
    const char* what;
    std::vector<Standing> steps;
  } scenarios[] = {
      {"Ctrl+- and Ctrl+= while paused: nothing reaches the game, Ctrl's repeats nor release",
       {{SDL_SCANCODE_LCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_LCTRL, true, true, true, {}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, true, {}, Action::slower},
        {SDL_SCANCODE_MINUS, false, false, true, {}, Action::none},
        {SDL_SCANCODE_LCTRL, true, true, true, {}, Action::none},
        {SDL_SCANCODE_EQUALS, true, false, true, {}, Action::faster},
        {SDL_SCANCODE_EQUALS, false, false, true, {}, Action::none},
        {SDL_SCANCODE_LCTRL, false, false, true, {}, Action::none},
        {SDL_SCANCODE_KP_8, true, false, true, {72}, Action::none}}},
      {"the right Ctrl and the keypad's minus alike",
       {{SDL_SCANCODE_RCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_KP_MINUS, true, false, true, {}, Action::slower},
        {SDL_SCANCODE_KP_MINUS, false, false, true, {}, Action::none},
        {SDL_SCANCODE_RCTRL, false, false, false, {}, Action::none}}},
      {"Ctrl alone while paused goes on release, press first, as it came",
       {{SDL_SCANCODE_LCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_LCTRL, false, false, true, {29, 157}, Action::none}}},
      {"Ctrl then another key while paused: Ctrl's press first, then the key's",
       {{SDL_SCANCODE_RCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_A, true, false, true, {0xE0, 29, 30}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, false, {}, Action::slower},
        {SDL_SCANCODE_A, false, false, false, {158}, Action::none},
        {SDL_SCANCODE_RCTRL, false, false, false, {0xE0, 157}, Action::none}}},
      {"Ctrl then a key's release while paused: Ctrl first, as it came",
       {{SDL_SCANCODE_KP_8, true, false, false, {72}, Action::none},
        {SDL_SCANCODE_LCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_KP_8, false, false, true, {29, 200}, Action::none},
        {SDL_SCANCODE_LCTRL, false, false, true, {157}, Action::none}}},
      {"Ctrl+Pause while paused is Break, Ctrl first",
       {{SDL_SCANCODE_LCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_PAUSE, true, false, true, {29, 0xE0, 0x46, 0xE0, 0xC6}, Action::none}}},
      {"F1 and F11 leave the waiting Ctrl waiting",
       {{SDL_SCANCODE_LCTRL, true, false, true, {}, Action::none},
        {SDL_SCANCODE_F1, true, false, true, {}, Action::help},
        {SDL_SCANCODE_F1, false, false, true, {}, Action::none},
        {SDL_SCANCODE_EQUALS, true, false, true, {}, Action::faster}}},
      {"not standing: Ctrl goes at once, as always",
       {{SDL_SCANCODE_LCTRL, true, false, false, {29}, Action::none},
        {SDL_SCANCODE_MINUS, true, false, true, {}, Action::slower},
        {SDL_SCANCODE_LCTRL, false, false, true, {157}, Action::none}}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.what);
    Bytes sent;
    WindowKeys keys(
        kMap, [&sent](const Bytes& bytes) { sent.insert(sent.end(), bytes.begin(), bytes.end()); });
    int number = 0;
    for (const Standing& step : scenario.steps) {
      SCOPED_TRACE(++number);
      sent.clear();
      keys.setStanding(step.standing);
      EXPECT_EQ(keys.handle(keyEvent(step.scancode, step.down, step.repeat)), step.action);
      EXPECT_EQ(sent, step.sent);
    }
  }
}

// The focus lost while a Ctrl waits: its press and its release, as for a Ctrl that went at once.
TEST(WindowKeys, AWaitingCtrlIsReleasedWithTheRest) {
  Bytes sent;
  WindowKeys keys(
      kMap, [&sent](const Bytes& bytes) { sent.insert(sent.end(), bytes.begin(), bytes.end()); });
  keys.setStanding(true);
  keys.handle(keyEvent(SDL_SCANCODE_LCTRL, true));
  EXPECT_TRUE(sent.empty());
  keys.releaseAll();
  EXPECT_EQ(sent, (Bytes{29, 157}));
}

// The focus lost: the keys still held are released in the order of their scancodes, the host's
// keys (Ctrl+= here) not at all.
TEST(WindowKeys, LosingTheFocusReleasesTheHeldKeysInScancodeOrder) {
  Bytes sent;
  WindowKeys keys(
      kMap, [&sent](const Bytes& bytes) { sent.insert(sent.end(), bytes.begin(), bytes.end()); });
  for (const SDL_Scancode scancode :
       {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_UP, SDL_SCANCODE_RCTRL, SDL_SCANCODE_EQUALS}) {
    keys.handle(keyEvent(scancode, true));
  }
  sent.clear();
  keys.releaseAll();
  EXPECT_EQ(sent, (Bytes{224, 200, 170, 224, 157}));  // Up 82, left Shift 225, right Ctrl 228
  sent.clear();
  keys.handle(keyEvent(SDL_SCANCODE_UP, false));  // already released
  EXPECT_TRUE(sent.empty());
}

// The input map replaced while the window runs: a bound key sends its new key's bytes and its
// own no longer reach the game; a key held while the map changes is released as it was pressed.
TEST(WindowKeys, BindingsReplacedWhileRunning) {
  InputMap map = InputMap::window();
  std::vector<Bytes> sent;
  WindowKeys keys(map, [&sent](const Bytes& bytes) { sent.push_back(bytes); });
  const auto step = [&](SDL_Scancode scancode, bool down, bool repeat = false) {
    sent.clear();
    const Action action = keys.handle(keyEvent(scancode, down, repeat));
    return std::pair(action, sent.empty() ? Bytes{} : sent.front());
  };
  using Sent = std::pair<Action, Bytes>;
  const std::size_t up = namedKeyIndex("ArrowUp");
  map.bindKey(namedKeyIndex("KeyW"), Chord::plain, Binding::toKey(up));
  map.bindKey(up, Chord::plain, Binding());
  map.bindKey(namedKeyIndex("F2"), Chord::plain, Binding::toAction(HostAction::help));
  map.bindKey(namedKeyIndex("F1"), Chord::plain, Binding::toKey(namedKeyIndex("F1")));
  map.bindKey(namedKeyIndex("KeyS"), Chord::ctrl, Binding::toAction(HostAction::slower));
  map.bindKey(namedKeyIndex("Minus"), Chord::ctrl, Binding());

  EXPECT_EQ(step(SDL_SCANCODE_W, true), (Sent{Action::none, {224, 72}}));
  EXPECT_EQ(step(SDL_SCANCODE_W, true, true), (Sent{Action::none, {224, 72}}));
  EXPECT_EQ(step(SDL_SCANCODE_W, false), (Sent{Action::none, {224, 200}}));
  EXPECT_EQ(step(SDL_SCANCODE_UP, true), (Sent{Action::none, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_UP, false), (Sent{Action::none, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_F2, true), (Sent{Action::help, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_F2, false), (Sent{Action::none, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_F1, true), (Sent{Action::none, {59}}));
  EXPECT_EQ(step(SDL_SCANCODE_F1, false), (Sent{Action::none, {187}}));
  EXPECT_EQ(step(SDL_SCANCODE_LCTRL, true), (Sent{Action::none, {29}}));
  EXPECT_EQ(step(SDL_SCANCODE_S, true), (Sent{Action::slower, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_S, true, true), (Sent{Action::slower, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_S, false), (Sent{Action::none, {}}));
  EXPECT_EQ(step(SDL_SCANCODE_MINUS, true), (Sent{Action::none, {12}}));  // Ctrl+- unbound
  EXPECT_EQ(step(SDL_SCANCODE_MINUS, false), (Sent{Action::none, {140}}));
  EXPECT_EQ(step(SDL_SCANCODE_LCTRL, false), (Sent{Action::none, {157}}));

  // Held across a change of the map: its repeats and release are still those of its press.
  EXPECT_EQ(step(SDL_SCANCODE_W, true), (Sent{Action::none, {224, 72}}));
  map.bindKey(namedKeyIndex("KeyW"), Chord::plain, Binding::toKey(namedKeyIndex("KeyW")));
  EXPECT_EQ(step(SDL_SCANCODE_W, true, true), (Sent{Action::none, {224, 72}}));
  EXPECT_EQ(step(SDL_SCANCODE_W, false), (Sent{Action::none, {224, 200}}));
  EXPECT_EQ(step(SDL_SCANCODE_W, true), (Sent{Action::none, {17}}));
  EXPECT_EQ(step(SDL_SCANCODE_LSHIFT, true), (Sent{Action::none, {42}}));
  map.bindKey(namedKeyIndex("KeyW"), Chord::plain, Binding::toKey(up));
  sent.clear();
  keys.releaseAll();  // the focus lost: W's own release, then Shift's
  EXPECT_EQ(sent, (std::vector<Bytes>{{145}, {170}}));
}

}  // namespace
}  // namespace tangleburr::hosts
