// The web page's keyboard without a browser: the bytes of key events by KeyboardEvent.code, the
// full-screen keys kept from the game, held keys released when the page loses the focus, the
// player's bindings and the turning.

#include "live_host/web_keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "live_host/bound_input_map.h"

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes takeAll(WebKeyboard& keyboard) {
  Bytes bytes;
  while (const auto byte = keyboard.queue().take()) {
    bytes.push_back(*byte);
  }
  return bytes;
}

TEST(WebKeyboard, PressesRepeatsAndReleases) {
  WebKeyboard keyboard;
  EXPECT_EQ(keyboard.keyEvent("ArrowUp", true, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("ArrowUp", true, true), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("ArrowUp", false, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("Numpad8", true, false), KeyAction::game);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 72, 224, 72, 224, 200, 72}));
  EXPECT_EQ(keyboard.keyEvent("Unidentified", true, false), KeyAction::none);
  EXPECT_EQ(keyboard.keyEvent("ArrowDown", false, false), KeyAction::game);  // never pressed
  EXPECT_EQ(takeAll(keyboard), Bytes{});
}

TEST(WebKeyboard, FullScreenKeysStayFromTheGame) {
  WebKeyboard keyboard;
  EXPECT_EQ(keyboard.keyEvent("F11", true, false), KeyAction::fullScreen);
  EXPECT_EQ(keyboard.keyEvent("F11", true, true), KeyAction::game);  // held: one toggle
  EXPECT_EQ(keyboard.keyEvent("F11", false, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("AltLeft", true, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("Enter", true, false), KeyAction::fullScreen);
  EXPECT_EQ(keyboard.keyEvent("Enter", false, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("AltLeft", false, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("Enter", true, false), KeyAction::game);  // without Alt: a key
  EXPECT_EQ(takeAll(keyboard), (Bytes{56, 184, 28}));
}

TEST(WebKeyboard, LosingTheFocusReleasesHeldKeysOnce) {
  WebKeyboard keyboard;
  keyboard.keyEvent("ControlLeft", true, false);
  keyboard.keyEvent("ArrowLeft", true, false);
  keyboard.keyEvent("F11", true, false);
  keyboard.releaseHeldKeys();
  keyboard.keyEvent("ArrowLeft", false, false);  // the real release comes later: nothing
  keyboard.keyEvent("ArrowLeft", true, true);    // a repeat after it is a new press
  EXPECT_EQ(takeAll(keyboard), (Bytes{29, 224, 75, 157, 224, 203, 224, 75}));
}

// Shift's press waits for the next key event: Tab (the page's, moving the focus) drops it with
// its release; any other key, or its own release, sends it first, in the order of the presses.
TEST(WebKeyboard, ShiftWaitsToSeeWhetherTabFollows) {
  struct Event {
    const char* code;
    bool down;
    bool repeat = false;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"Shift+Tab", {{"ShiftLeft", true}, {"Tab", true}, {"Tab", false}, {"ShiftLeft", false}}, {}},
      {"Shift+Up",
       {{"ShiftLeft", true}, {"ArrowUp", true}, {"ArrowUp", false}, {"ShiftLeft", false}},
       {42, 224, 72, 224, 200, 170}},
      {"Shift alone, repeating",
       {{"ShiftRight", true}, {"ShiftRight", true, true}, {"ShiftRight", false}},
       {54, 182}},
      {"both Shifts, then a key",
       {{"ShiftRight", true}, {"ShiftLeft", true}, {"KeyA", true}},
       {54, 42, 30}},
      {"Ctrl goes at once", {{"ControlLeft", true}, {"ShiftLeft", true}, {"Tab", true}}, {29}},
      {"a Shift already sent",
       {{"ShiftLeft", true}, {"KeyA", true}, {"Tab", true}, {"ShiftLeft", false}},
       {42, 30, 170}},
  };
  for (const Case& c : cases) {
    WebKeyboard keyboard;
    for (const Event& event : c.events) {
      keyboard.keyEvent(event.code, event.down, event.repeat);
    }
    EXPECT_EQ(takeAll(keyboard), c.bytes) << c.what;
  }
}

// A Shift still held back when the page loses the focus never reaches the game.
TEST(WebKeyboard, LosingTheFocusDropsAShiftHeldBack) {
  WebKeyboard keyboard;
  keyboard.keyEvent("ArrowLeft", true, false);
  keyboard.keyEvent("ShiftLeft", true, false);
  keyboard.releaseHeldKeys();
  keyboard.keyEvent("ShiftLeft", false, false);
  EXPECT_EQ(keyboard.keyEvent("Tab", true, false), KeyAction::none);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 75, 224, 203}));
}

TEST(WebKeyboard, ANewRunForgetsTheBytesAndKeysOfTheLast) {
  WebKeyboard keyboard;
  keyboard.keyEvent("ArrowUp", true, false);
  keyboard.reset();
  keyboard.keyEvent("ArrowUp", false, false);  // held before the reset: no release now
  EXPECT_EQ(takeAll(keyboard), Bytes{});
}

// The pause button sends the Pause key's bytes, which freeze the game once they reach the latch.
TEST(WebKeyboard, ThePauseButtonIsThePauseKey) {
  WebKeyboard keyboard;
  keyboard.reset(false, true);
  keyboard.pauseKey();
  EXPECT_EQ(takeAll(keyboard), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(keyboard.queue().freezeCause(), Freeze::Cause::pauseKey);
  keyboard.queue().resume();
  EXPECT_FALSE(keyboard.queue().frozen());
}

// Watching a demo the keys feed no latch: Pause (key or button) freezes the playback, another
// press goes on, Escape asks the page to stop.
TEST(WebKeyboard, WatchingADemoPauseGoOnAndStop) {
  WebKeyboard keyboard;
  keyboard.reset(true, true);
  EXPECT_EQ(keyboard.keyEvent("Pause", true, false), KeyAction::game);
  EXPECT_EQ(keyboard.queue().freezeCause(), Freeze::Cause::pauseKey);
  keyboard.keyEvent("Pause", false, false);
  keyboard.keyEvent("KeyA", true, false);
  EXPECT_FALSE(keyboard.queue().frozen());
  keyboard.pauseKey();
  EXPECT_TRUE(keyboard.queue().frozen());
  keyboard.queue().windowAway();  // no freeze for the page left while watching
  keyboard.keyEvent("KeyA", false, false);
  keyboard.keyEvent("Space", true, false);
  EXPECT_FALSE(keyboard.queue().frozen());
  EXPECT_EQ(keyboard.keyEvent("Escape", true, false), KeyAction::stopWatching);
  EXPECT_EQ(takeAll(keyboard), Bytes{});
}

// The page's input map replaced: a bound key sends its new key's bytes, the key it took from
// nothing (and the browser keeps it), a key bound to full screen toggles it; a key held across a
// change is released as it was pressed.
TEST(WebKeyboard, BindingsReplacedWhileRunning) {
  WebKeyboard keyboard;
  InputMap& map = keyboard.inputs();
  const std::size_t up = namedKeyIndex("ArrowUp");
  map.bindKey(namedKeyIndex("KeyW"), Chord::plain, Binding::toKey(up));
  map.bindKey(up, Chord::plain, Binding());
  map.bindKey(namedKeyIndex("KeyF"), Chord::plain, Binding::toAction(HostAction::fullScreen));
  map.bindKey(namedKeyIndex("F11"), Chord::plain, Binding::toKey(namedKeyIndex("F11")));
  EXPECT_EQ(keyboard.keyEvent("KeyW", true, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("ArrowUp", true, false), KeyAction::none);
  EXPECT_EQ(keyboard.keyEvent("ArrowUp", false, false), KeyAction::none);
  EXPECT_EQ(keyboard.keyEvent("KeyF", true, false), KeyAction::fullScreen);
  EXPECT_EQ(keyboard.keyEvent("KeyF", true, true), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("KeyF", false, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("F11", true, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("F11", false, false), KeyAction::game);
  map.bindKey(namedKeyIndex("KeyW"), Chord::plain, Binding::toKey(namedKeyIndex("KeyW")));
  keyboard.keyEvent("KeyW", true, true);
  keyboard.keyEvent("KeyW", false, false);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 72, 87, 215, 224, 72, 224, 200}));
  keyboard.keyEvent("Escape", true, false);  // held while bound elsewhere, released by the loss
  map.bindKey(namedKeyIndex("Escape"), Chord::plain, Binding::toKey(up));
  keyboard.releaseHeldKeys();
  EXPECT_EQ(takeAll(keyboard), (Bytes{1, 129}));
}

// The player's bindings: a bound key sends its action's bytes and its own no longer; a key that
// was an action's and is no one's now sends nothing; a host action's key is the page's.
TEST(WebKeyboard, BoundKeysSendTheirActionsBytes) {
  const auto key = [](const char* code) { return *inputNamed(code, KeyNaming::page); };
  struct Case {
    const char* what;
    std::vector<std::pair<Action, const char*>> binds;  // each in place of the action's keys
    const char* code;
    bool watching;
    KeyAction action;
    Bytes bytes;  // of a press and a release
  };
  const std::vector<Case> cases = {
      {"W for up", {{Action::up, "KeyW"}}, "KeyW", false, KeyAction::game, {224, 72, 224, 200}},
      // A key freed from its action sends nothing and is the browser's.
      {"up's old arrow", {{Action::up, "KeyW"}}, "ArrowUp", false, KeyAction::none, {}},
      {"up's old keypad key", {{Action::up, "KeyW"}}, "Numpad8", false, KeyAction::none, {}},
      {"a key no action had", {{Action::up, "KeyW"}}, "KeyQ", false, KeyAction::game, {16, 144}},
      {"Space for escape", {{Action::escape, "Space"}}, "Space", false, KeyAction::game, {1, 129}},
      {"P for pause",
       {{Action::pause, "KeyP"}},
       "KeyP",
       false,
       KeyAction::game,
       {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
      {"F1", {}, "F1", false, KeyAction::help, {}},
      {"H for help", {{Action::help, "KeyH"}}, "KeyH", false, KeyAction::help, {}},
      {"F12", {}, "F12", false, KeyAction::screenshot, {}},
      {"F2", {}, "F2", false, KeyAction::controls, {}},
      {"F for full screen",
       {{Action::fullscreen, "KeyF"}},
       "KeyF",
       false,
       KeyAction::fullScreen,
       {}},
      {"F11 given up", {{Action::fullscreen, "KeyF"}}, "F11", false, KeyAction::none, {}},
      {"C in play: the game's", {}, "KeyC", false, KeyAction::game, {46, 174}},
      {"C watching: a clip", {}, "KeyC", true, KeyAction::clip, {}},
      {"Q for escape, watching",
       {{Action::escape, "KeyQ"}},
       "KeyQ",
       true,
       KeyAction::stopWatching,
       {129}},  // the release goes to the viewer, as Escape's did
  };
  for (const Case& c : cases) {
    WebKeyboard keyboard;
    keyboard.reset(c.watching);
    keyboard.viewWith(c.watching);
    Bindings bindings;
    for (const auto& [action, code] : c.binds) {
      ASSERT_FALSE(bindings.replaceKind(action, key(code), KeyNaming::page)) << c.what;
    }
    keyboard.inputs() = boundInputMap(bindings, InputMap::standard());
    EXPECT_EQ(keyboard.keyEvent(c.code, true, false), c.action) << c.what;
    keyboard.keyEvent(c.code, false, false);
    Bytes bytes = takeAll(keyboard);
    while (const auto byte = keyboard.takeViewerByte()) {
      bytes.push_back(*byte);
    }
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

// Turning by two keys, Left and Right are the arrows a quarter to the left and right of the
// heading that the last tick left; a press turns once, its release is the arrow's it became.
TEST(WebKeyboard, TwoKeysTurnFromTheHeading) {
  WebKeyboard keyboard;
  keyboard.inputs() = boundInputMap(Bindings(), InputMap::standard());
  keyboard.setTurning(Turning::twoKeys);
  keyboard.setHeading(Heading::right);
  keyboard.keyEvent("ArrowLeft", true, false);
  keyboard.setHeading(Heading::up);  // the tick read it
  keyboard.keyEvent("ArrowLeft", true, true);
  keyboard.keyEvent("ArrowLeft", false, false);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 72, 224, 72, 224, 200}));  // up, held, let go
  keyboard.keyEvent("Numpad6", true, false);
  keyboard.keyEvent("Numpad6", false, false);
  // Right of up is right: the keypad's 6 does what it always did, with its own bytes.
  EXPECT_EQ(takeAll(keyboard), (Bytes{77, 205}));
  keyboard.setHeading(Heading::right);
  keyboard.keyEvent("Numpad6", true, false);
  keyboard.keyEvent("Numpad6", false, false);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 80, 224, 208}));  // right of right: down
  keyboard.keyEvent("ArrowDown", true, false);               // up and down stay as they are
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 80}));
}

// By one switch, Right turns the snake clockwise; held long it is Escape, whose release waits
// for the switch's own so that a latch read sees its press.
TEST(WebKeyboard, OneSwitchTurnsClockwiseAndHeldIsEscape) {
  WebKeyboard keyboard;
  keyboard.inputs() = boundInputMap(Bindings(), InputMap::standard());
  keyboard.setTurning(Turning::oneSwitch);
  keyboard.setHeading(Heading::right);
  keyboard.keyEvent("ArrowRight", true, false, 100);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 80}));  // down
  ASSERT_TRUE(keyboard.nextDue());
  keyboard.advance(*keyboard.nextDue() - 1);
  EXPECT_EQ(takeAll(keyboard), Bytes{});
  keyboard.advance(*keyboard.nextDue());
  EXPECT_EQ(takeAll(keyboard), Bytes{1});
  EXPECT_FALSE(keyboard.nextDue());
  keyboard.keyEvent("ArrowRight", false, false, 2000);
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 208, 129}));
  keyboard.keyEvent("ArrowLeft", true, false, 2100);  // not the switch: as it is
  EXPECT_EQ(takeAll(keyboard), (Bytes{224, 75}));
}

// A Shift held back waits through the events of the page's own keys, as the window's Ctrl
// does: Shift, F11 (full screen), Tab: neither Shift's press nor its release reaches the game.
TEST(WebKeyboard, AShiftHeldBackWaitsThroughThePagesKeys) {
  WebKeyboard keyboard;
  EXPECT_EQ(keyboard.keyEvent("ShiftLeft", true, false), KeyAction::game);
  EXPECT_EQ(keyboard.keyEvent("F11", true, false), KeyAction::fullScreen);
  EXPECT_EQ(keyboard.keyEvent("F11", false, false), KeyAction::game);
  EXPECT_EQ(takeAll(keyboard), Bytes{});
  EXPECT_EQ(keyboard.keyEvent("Tab", true, false), KeyAction::none);
  keyboard.keyEvent("ShiftLeft", false, false);
  EXPECT_EQ(takeAll(keyboard), Bytes{});
}

}  // namespace
}  // namespace tangleburr::hosts
