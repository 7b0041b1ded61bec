#include "live_host/freeze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Cause = Freeze::Cause;

const Bytes kPause = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
const Bytes kBreak = {0xE0, 0x46, 0xE0, 0xC6};  // Ctrl+Pause

void arrive(Freeze& freeze, const Bytes& bytes) {
  for (const std::uint8_t byte : bytes) {
    freeze.byteArrived(byte);
  }
}

void reachLatch(Freeze& freeze, const Bytes& bytes) {
  for (const std::uint8_t byte : bytes) {
    freeze.byteReachedLatch(byte);
  }
}

// The Pause key's bytes reach the latch as any key's; only once the last is there does the game
// stand still, and the next press ends it. Releases do not.
TEST(Freeze, PauseKeyHoldsFromItsLastByteToTheNextPress) {
  Freeze freeze(true);
  arrive(freeze, kPause);
  for (std::size_t i = 0; i < kPause.size(); ++i) {
    EXPECT_FALSE(freeze.frozen()) << "before byte " << i;
    freeze.byteReachedLatch(kPause[i]);
  }
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
  freeze.byteArrived(0xC8);  // a release
  freeze.byteArrived(0xE0);  // a prefix
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
  freeze.byteArrived(0x48);  // the press of Up, after its prefix
  EXPECT_FALSE(freeze.frozen());
  reachLatch(freeze, {0xC8, 0xE0, 0x48});
  EXPECT_FALSE(freeze.frozen());
}

// On the PC a key pressed after Pause ends the pause even when the program had not yet looked
// at it: a press that waits behind the Pause bytes lets the game go on at once.
TEST(Freeze, APressWaitingBehindThePauseBytesEndsItAtOnce) {
  Freeze freeze(true);
  arrive(freeze, kPause);
  arrive(freeze, {0xE0, 0x4B});  // Left
  reachLatch(freeze, kPause);
  EXPECT_FALSE(freeze.frozen());
  reachLatch(freeze, {0xE0, 0x4B});
  EXPECT_FALSE(freeze.frozen());

  // A press that reached the latch before the Pause bytes is no later key press.
  arrive(freeze, {0x39});
  reachLatch(freeze, {0x39});
  arrive(freeze, kPause);
  reachLatch(freeze, kPause);
  EXPECT_TRUE(freeze.frozen());
}

TEST(Freeze, BreakAndOtherBytesFreezeNothing) {
  const Bytes cases[] = {
      kBreak,
      {0xE1, 0x1D, 0x45},                    // half the sequence
      {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC4},  // the last byte wrong
      {0xE1, 0x1D, 0x46, 0xE1, 0x9D, 0xC5},
      {0x1D, 0x45, 0x9D, 0xC5},  // Ctrl and Num Lock
  };
  for (const Bytes& bytes : cases) {
    Freeze freeze(true);
    arrive(freeze, bytes);
    reachLatch(freeze, bytes);
    EXPECT_FALSE(freeze.frozen()) << "after " << bytes.size() << " bytes";
  }
  // A broken start does not keep a whole sequence after it from counting.
  Freeze freeze(true);
  Bytes bytes = {0xE1, 0x1D, 0xE1};
  bytes.insert(bytes.end(), kPause.begin() + 1, kPause.end());
  reachLatch(freeze, bytes);
  EXPECT_TRUE(freeze.frozen());
}

// Pause pressed again while paused: its 1D is a press and ends the freeze, and its last byte
// begins a new one, as the PC does; the game stays where it was.
TEST(Freeze, PauseAgainWhilePausedStaysPaused) {
  Freeze freeze(true);
  arrive(freeze, kPause);
  reachLatch(freeze, kPause);
  arrive(freeze, kPause);
  EXPECT_FALSE(freeze.frozen());
  reachLatch(freeze, kPause);
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
}

TEST(Freeze, LeavingTheWindowHoldsUntilItIsBackAndAKeyIsPressed) {
  Freeze freeze(true);
  arrive(freeze, {0x48});  // pressed before leaving, not yet at the latch
  freeze.windowAway();
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  reachLatch(freeze, {0x48});
  freeze.byteArrived(0x50);  // whatever arrives while away (a controller) goes on nothing
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  freeze.windowBack();
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  freeze.byteArrived(0xD0);  // a release is no key press
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  freeze.byteArrived(0x4D);
  EXPECT_FALSE(freeze.frozen());

  // Away and back again without a key: still held. Away twice: one key after the return.
  freeze.windowAway();
  freeze.windowAway();
  freeze.windowBack();
  freeze.windowBack();
  EXPECT_TRUE(freeze.frozen());
  freeze.byteArrived(0x39);
  EXPECT_FALSE(freeze.frozen());
}

TEST(Freeze, LeavingTheWindowFreezesNothingWhenTurnedOff) {
  Freeze freeze(false);
  freeze.windowAway();
  EXPECT_FALSE(freeze.frozen());
  freeze.windowBack();
  EXPECT_FALSE(freeze.frozen());
  reachLatch(freeze, kPause);  // the Pause key still does
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
}

// The Pause key names the freeze while both hold; a key press ends the Pause key's freeze but
// not the window's while it is away.
TEST(Freeze, BothCausesTogether) {
  Freeze freeze(true);
  reachLatch(freeze, kPause);
  freeze.windowAway();
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
  freeze.byteArrived(0x39);
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  freeze.windowBack();
  freeze.byteArrived(0x39);
  EXPECT_FALSE(freeze.frozen());
}

TEST(Freeze, TheViewerOfADemoPausesAndGoesOnWithAnyKey) {
  Freeze freeze(false);
  freeze.viewerPaused();
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
  freeze.viewerPaused();
  EXPECT_EQ(freeze.cause(), Cause::pauseKey);
  freeze.viewerPressedKey();
  EXPECT_FALSE(freeze.frozen());
}

// The page's resume button ends a freeze without a key press; it does not bring a window back.
TEST(Freeze, TheHostsResumeEndsAFreezeWithoutAKey) {
  Freeze freeze(true);
  reachLatch(freeze, kPause);
  freeze.resume();
  EXPECT_FALSE(freeze.frozen());

  freeze.windowAway();
  freeze.resume();
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  freeze.windowBack();
  EXPECT_EQ(freeze.cause(), Cause::windowAway);
  freeze.resume();
  EXPECT_FALSE(freeze.frozen());
}

}  // namespace
}  // namespace tangleburr::hosts
