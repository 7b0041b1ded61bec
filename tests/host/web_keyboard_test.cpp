// The web page's keyboard without a browser: the bytes of key events by KeyboardEvent.code, the
// full-screen keys kept from the game, held keys released when the page loses the focus.

#include "hosts/web/web_keyboard.h"

#include <gtest/gtest.h>

#include <vector>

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

TEST(WebKeyboard, ANewRunForgetsTheBytesAndKeysOfTheLast) {
  WebKeyboard keyboard;
  keyboard.keyEvent("ArrowUp", true, false);
  keyboard.reset();
  keyboard.keyEvent("ArrowUp", false, false);  // held before the reset: no release now
  EXPECT_EQ(takeAll(keyboard), Bytes{});
}

}  // namespace
}  // namespace tangleburr::hosts
