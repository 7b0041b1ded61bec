#include "live_host/latch_policy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Queue = std::deque<std::uint8_t>;

TEST(LatchPolicy, CodeLengthKeepsPrefixesWithTheirCodes) {
  struct Case {
    Queue bytes;
    std::size_t at;
    std::size_t length;
  };
  const Case cases[] = {
      {{0x48, 0xC8}, 0, 1},
      {{0xE0, 0x48, 0xE0, 0xC8}, 0, 2},
      {{0xE0, 0x48, 0xE0, 0xC8}, 2, 2},
      {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0, 3},
      {{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 3, 3},
      {{0xE0}, 0, 1},  // a prefix alone at the end: what there is
      {{0x01}, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LatchPolicy::codeLength(c.bytes, c.at), c.length) << c.bytes.size() << " " << c.at;
  }
}

// Without catching taps every byte goes to the latch as it comes.
TEST(LatchPolicy, FaithfulHandsEverythingOver) {
  LatchPolicy policy(false);
  const Queue waiting = {0xE0, 0x48, 0xE0, 0xC8, 0x39, 0xB9};
  EXPECT_EQ(policy.atTickRead(waiting), waiting.size());
  EXPECT_EQ(policy.duringDelay(waiting), waiting.size());
  policy.tookInWait(0x39);
  EXPECT_EQ(policy.atTickRead(waiting), waiting.size());
  EXPECT_TRUE(policy.admits(waiting, {0xB9}));
  EXPECT_TRUE(policy.admits({0x48}, {0x48}));
}

// What one latch read after another sees when the queue is served by the policy: for each read
// the byte left in the latch. `pauses[i]` are the key events that arrive during the pause before
// read i, one after another.
std::vector<int> readsSeen(LatchPolicy& policy, const std::vector<std::vector<Bytes>>& pauses) {
  Queue waiting;
  int latch = 0;
  std::vector<int> seen;
  const auto handOver = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      latch = waiting.front();
      waiting.pop_front();
    }
  };
  for (const auto& events : pauses) {
    for (const Bytes& event : events) {
      if (policy.admits(waiting, event)) {
        waiting.insert(waiting.end(), event.begin(), event.end());
      }
      handOver(policy.duringDelay(waiting));
    }
    handOver(policy.atTickRead(waiting));
    seen.push_back(latch);
  }
  return seen;
}

TEST(LatchPolicy, TheAidShowsEveryCodeToALatchRead) {
  struct Case {
    const char* what;
    std::vector<std::vector<Bytes>> pauses;
    std::vector<int> faithful;
    std::vector<int> aided;
  };
  const Case cases[] = {
      {"a tap between two reads",
       {{{0xE0, 0x48}, {0xE0, 0xC8}}, {}, {}},
       {0xC8, 0xC8, 0xC8},
       {0x48, 0xC8, 0xC8}},
      {"two turns inside one tick",
       {{{0xE0, 0x48}, {0xE0, 0xC8}, {0xE0, 0x4B}, {0xE0, 0xCB}}, {}, {}, {}, {}},
       {0xCB, 0xCB, 0xCB, 0xCB, 0xCB},
       {0x48, 0xC8, 0x4B, 0xCB, 0xCB}},
      {"the keypad's arrows have no prefix", {{{0x48}, {0xC8}}, {}}, {0xC8, 0xC8}, {0x48, 0xC8}},
      {"the Pause key is two codes",
       {{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}}, {}, {}},
       {0xC5, 0xC5, 0xC5},
       {0x45, 0xC5, 0xC5}},
      {"a held key's repeats do not hold up its release",
       {{{0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0xC8}}, {}, {}},
       {0xC8, 0xC8, 0xC8},
       {0x48, 0xC8, 0xC8}},
      {"a repeat of the press in the latch holds up nothing",
       {{{0x48}}, {{0x48}, {0x4B}}, {{0xCB}}, {}},
       {0x48, 0x4B, 0xCB, 0xCB},
       {0x48, 0x4B, 0xCB, 0xCB}},
      {"nothing pressed", {{}, {}}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LatchPolicy faithful(false);
    EXPECT_EQ(readsSeen(faithful, c.pauses), c.faithful);
    LatchPolicy aided(true);
    EXPECT_EQ(readsSeen(aided, c.pauses), c.aided);
  }
}

// During the pause one code may go to the latch at once, when the latch's code has been read;
// then the next read takes nothing more.
TEST(LatchPolicy, TheAidLetsOneCodeInDuringThePause) {
  LatchPolicy policy(true);
  Queue waiting = {0xE0, 0x48, 0xE0, 0xC8};
  EXPECT_EQ(policy.duringDelay(waiting), 2U);
  waiting.erase(waiting.begin(), waiting.begin() + 2);
  EXPECT_EQ(policy.duringDelay(waiting), 0U);
  EXPECT_EQ(policy.atTickRead(waiting), 0U);  // this read sees the Up press
  EXPECT_EQ(policy.atTickRead(waiting), 2U);
}

// A byte a wait took counts as not yet read for the tick after the wait: the key that ended the
// title wait stays for the first tick to see, whatever followed it.
TEST(LatchPolicy, TheAidKeepsTheByteAWaitTookForTheNextRead) {
  LatchPolicy policy(true);
  const Queue waiting = {0xB9};
  policy.tookInWait(0x39);
  EXPECT_EQ(policy.atTickRead(waiting), 0U);
  EXPECT_EQ(policy.atTickRead(waiting), 1U);
}

// A flood of codes does not leave the latch ever further behind the keyboard.
TEST(LatchPolicy, TheAidsBacklogIsBounded) {
  LatchPolicy policy(true);
  Queue waiting;
  for (int i = 0; i < 40; ++i) {
    waiting.insert(waiting.end(), {0xE0, static_cast<std::uint8_t>(i % 2 == 0 ? 0x48 : 0xC8)});
  }
  const std::size_t taken = policy.atTickRead(waiting);
  EXPECT_EQ(taken, 2 * (40 - LatchPolicy::kLongestBacklog + 1));
  waiting.erase(waiting.begin(), waiting.begin() + static_cast<long>(taken));
  EXPECT_EQ(policy.atTickRead(waiting), 2U);
}

}  // namespace
}  // namespace tangleburr::hosts
