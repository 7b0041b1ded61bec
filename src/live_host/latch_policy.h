#pragma once
// How the keyboard bytes waiting in the host reach the latch.
//
// Faithfully, as on the PC, every byte goes to the latch as it arrives: during the delay at
// once, and at a tick's latch read all that have arrived meanwhile. The tick then sees only the
// last of them, so a quick tap (pressed and released between two reads) or the first of two
// turns inside one tick is lost.
//
// Catching taps (--catch-taps, opt-in) keeps each key code in the latch for at least one latch read
// before the next one replaces it: a tick's read takes one code, and a code goes to the latch
// during the delay only when the one there has been read. A code is a byte with the prefix bytes in
// front of it (224 and its code; 225 and its two), which reach the latch together, as the prefix
// stands in the latch only for the moment between its bytes. The demo records the bytes as they
// reach the latch, so a run played catching taps replays exactly without it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tangleburr::hosts {

class LatchPolicy {
 public:
  explicit LatchPolicy(bool catchTaps) : catchTaps_(catchTaps) {}

  bool catchesTaps() const { return catchTaps_; }

  // Whether a key event's bytes join those waiting. When catching taps, an automatic repeat of the
  // press that waits last, or of the press in the latch when none waits, is dropped: it would
  // change nothing in the latch and only hold up what comes after it.
  bool admits(const std::deque<std::uint8_t>& waiting,
              const std::vector<std::uint8_t>& event) const;

  // A tick's latch read is about to happen: how many of the waiting bytes, oldest first, go to
  // the latch before it.
  std::size_t atTickRead(const std::deque<std::uint8_t>& waiting);

  // A tick's read was held up by a freeze after it had taken its bytes (the Pause key's last
  // among them): it begins again once the freeze is over, and what it took has not been read.
  void readHeldUp() { unread_ = unread_ || readSees_; }

  // During the delay after a tick: how many of the waiting bytes may go to the latch now. Asked
  // again whenever a byte arrives.
  std::size_t duringDelay(const std::deque<std::uint8_t>& waiting);

  // A wait took one byte for the latch: the game looks at each such byte on its own.
  void tookInWait(std::uint8_t byte) {
    unread_ = true;
    inLatch_ = {byte};
  }

  // The number of bytes of the code that begins at `at`: the prefix bytes and the code.
  static std::size_t codeLength(const std::deque<std::uint8_t>& bytes, std::size_t at);

  // When catching taps, at most this many codes wait; beyond that a tick's read takes the oldest
  // ones together, so that the latch never falls far behind the keyboard.
  static constexpr std::size_t kLongestBacklog = 16;

 private:
  // Notes the last code of the first `count` waiting bytes, which go to the latch now.
  std::size_t handOver(const std::deque<std::uint8_t>& waiting, std::size_t count);

  bool catchTaps_;
  bool readSees_ = false;              // the last tick's read sees a code no read saw before
  bool unread_ = false;                // the latch holds a code that no latch read has seen yet
  std::vector<std::uint8_t> inLatch_;  // the code last handed over, prefixes first
};

}  // namespace tangleburr::hosts
