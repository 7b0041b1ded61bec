// The key latch, the key buffer, the wait for a key, the pause's delivery and standard input.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "scripted_host.h"

namespace tangleburr::coretest {
namespace {

using services::readScanCode;
using services::takeKeystroke;

// GoogleTest builds a new fixture for each TEST_F, so latch, buffer and host script start fresh
// per test, but rows looped over within one test share them.
class KeyboardTest : public ::testing::Test {
 protected:
  // Feeds bytes straight into the keyboard state, bypassing the host's queues, so a test can set
  // up the latch and buffer without a read or a wait.
  void deliver(std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
      services::deliverKeyByte(services.keyboard, byte);
    }
  }

  ScriptedHost host;
  services::DisplayState display;
  // Built from host and display, so it must stay declared after them: members are initialised in
  // declaration order.
  services::Services services{host, display};
};

TEST_F(KeyboardTest, TickReadSeesOnlyTheLastByte) {
  struct Case {
    const char* name;
    std::deque<std::uint8_t> bytes;  // arriving between two reads
    int latch;
  };
  // The rows run in order on one keyboard state. The last delivers nothing and expects the 200
  // left by the row before it, so reordering breaks it.
  const Case cases[] = {
      {"Up pressed and released", {72, 200}, 200},
      {"Escape pressed and released", {1, 129}, 129},
      {"keypad Up held, then Shift", {72, 72, 42}, 42},
      {"cursor block Up", {224, 72}, 72},
      {"cursor block Up released", {224, 72, 224, 200}, 200},
      {"nothing new", {}, 200},
  };
  for (const Case& c : cases) {
    host.arrived = c.bytes;
    EXPECT_EQ(readScanCode(services), c.latch) << c.name;
    // By now the host's queue is empty, so an equal result shows that reading does not clear the
    // latch.
    EXPECT_EQ(readScanCode(services), c.latch) << c.name << ", read again";
    EXPECT_TRUE(host.arrived.empty()) << c.name;
  }
}

TEST_F(KeyboardTest, BufferKeepsFifteenKeystrokesInOrder) {
  EXPECT_EQ(takeKeystroke(services), std::nullopt) << "empty at first";
  // Sixteen presses, codes 2 to 17, each followed by its release (code + 128). Fifteen are kept,
  // so the release bytes take up no room.
  for (std::uint8_t code = 2; code <= 17; ++code) {
    deliver({code, static_cast<std::uint8_t>(code + 128)});
  }
  for (std::uint8_t code = 2; code <= 16; ++code) {
    const auto key = takeKeystroke(services);
    ASSERT_TRUE(key.has_value()) << "keystroke " << int{code};
    EXPECT_EQ(*key, code);
  }
  EXPECT_EQ(takeKeystroke(services), std::nullopt) << "the 16th was dropped";
  EXPECT_EQ(services.keyboard.latch, 17 + 128) << "a dropped key still reaches the latch";
}

TEST_F(KeyboardTest, ModifiersAndReleasesAddNoKeystroke) {
  // A release is the press code plus 128: 170, 182, 157 and 184 release 42, 54, 29 and 56.
  deliver({42, 170, 54, 182, 29, 157, 56, 184, 58, 69,  70, 224,
           29, 224, 56, 224, 42, 224, 91, 224, 92, 200, 129});
  EXPECT_EQ(services.keyboard.bufferCount, 0U);
  // Three bytes make two keystrokes, because the 224 prefix adds none.
  deliver({224, 72, 75});
  EXPECT_EQ(services.keyboard.bufferCount, 2U) << "cursor-block and keypad arrows do";
}

TEST_F(KeyboardTest, WaitForKeyEndsOnlyOnANewPress) {
  struct Case {
    const char* name;
    std::deque<std::uint8_t> typed;  // the wait should take all of these
    std::size_t keystrokesAdded;
  };
  const Case cases[] = {
      {"Space", {57}, 1},
      {"Shift alone", {42}, 0},
      {"Ctrl alone", {29}, 0},
      {"Alt alone", {56}, 0},
      {"releases and the prefix first", {200, 129, 224, 56}, 0},
      {"cursor block Up", {224, 72}, 1},
      {"Escape", {1}, 1},
  };
  for (const Case& c : cases) {
    // Each row leaves keystrokes in the buffer, which would otherwise upset the next row's count.
    services.keyboard = services::KeyboardState{};
    deliver({30, 158, 31, 159});  // two keystrokes pending before the wait
    host.typed = c.typed;
    // If the wait read past the ending press, this byte would be gone and the size check below
    // would fail.
    host.typed.push_back(99);  // must be left alone
    host.waits = 0;

    services::waitForKey(services);

    // One host wait per byte: the row {200, 129, 224, 56} needs four, as only the final 56 ends
    // it.
    EXPECT_EQ(host.waits, static_cast<int>(c.typed.size())) << c.name;
    EXPECT_EQ(host.typed.size(), 1U) << c.name;
    EXPECT_EQ(services.keyboard.latch, c.typed.back()) << c.name;
    // Shift alone ends the wait yet leaves the count at 2, while Space raises it to 3.
    EXPECT_EQ(services.keyboard.bufferCount, 2 + c.keystrokesAdded) << c.name;
    EXPECT_EQ(takeKeystroke(services), services::Keystroke{30})
        << c.name << ": pending keys stay first";
  }
}

TEST_F(KeyboardTest, PollingReadTakesTheLatchFirstThenOneByteEach) {
  deliver({57});
  // The latch already holds 57, so the first look returns that and 185 comes only with the second.
  host.typed = {185, 72, 1};
  {
    services::LatchPoller poller(services);
    EXPECT_EQ(poller.waitNextScanCode(), 57);
    EXPECT_EQ(host.typed.size(), 3U) << "the first look takes no byte";
    EXPECT_EQ(poller.waitNextScanCode(), 185);
    EXPECT_EQ(poller.waitNextScanCode(), 72);
    EXPECT_EQ(poller.waitNextScanCode(), 1);
    EXPECT_TRUE(host.typed.empty());
  }

  // A tick's read between two loops changes nothing of the next loop: it again starts with the
  // latch as it stands.
  EXPECT_EQ(readScanCode(services), 1);
  host.typed = {2};
  // A new poller is needed here, since the earlier one has already used its first look at the
  // latch.
  services::LatchPoller next(services);
  EXPECT_EQ(next.waitNextScanCode(), 1);
  EXPECT_EQ(host.typed.size(), 1U);
  EXPECT_EQ(next.waitNextScanCode(), 2);
}

TEST_F(KeyboardTest, PauseDeliversUntilEscape) {
  host.nextPauseBytes = {72, 200, 1, 77, 80};
  services::pause(services);
  EXPECT_EQ(host.pauses, 1);
  // One answer per delivered byte: 72 and 200 continue the pause, and 1 ends it.
  EXPECT_EQ(host.pauseAnswers, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(services.keyboard.latch, 1);
  EXPECT_EQ(services.keyboard.bufferCount, 2U) << "Up and Escape";
  EXPECT_EQ(host.arrived, (std::deque<std::uint8_t>{77, 80})) << "the rest stay with the host";
  // The next tick's read takes both leftover bytes, 77 then 80, so the latch ends at 80.
  EXPECT_EQ(readScanCode(services), 80);
}

TEST_F(KeyboardTest, RedirectedStandardInputReplacesTheBuffer) {
  host.redirected = true;
  host.standardInput = {'a', '\n'};
  // Puts a keystroke in the buffer that the reads below would return if they looked there before
  // standard input.
  deliver({30});
  EXPECT_EQ(takeKeystroke(services), services::Keystroke{'a'});
  EXPECT_EQ(takeKeystroke(services), services::Keystroke{'\n'});
  EXPECT_EQ(services.keyboard.bufferCount, 1U) << "the keyboard's keystroke is not taken";
  try {
    // Both characters are used up, so this third read must throw; FAIL is reached only if it
    // returns.
    static_cast<void>(takeKeystroke(services));
    FAIL() << "the end of standard input did not end the program";
  } catch (const services::ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(exit.cause, services::ExitCause::standardInputEnded);
  }
}

}  // namespace
}  // namespace tangleburr::coretest
