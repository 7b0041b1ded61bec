/*
 * Counts how many waiting bytes may reach the latch without removing them, so the caller must hand
 * over exactly that many. When catching taps, unread_ links the paths: a delay or a wait sets it,
 * which stops further codes during the delay, and the next tick read clears it and takes nothing
 * new.
 */
#include "live_host/latch_policy.h"

#include <algorithm>

#include "live_host/set_one_keys.h"

namespace tangleburr::hosts {

std::size_t LatchPolicy::codeLength(const std::deque<std::uint8_t>& bytes, std::size_t at) {
  if (at >= bytes.size()) {
    return 0;
  }
  std::size_t length = 1;
  if (bytes[at] == kExtendedPrefix) {
    length = 2;
  } else if (bytes[at] == kPausePrefix) {
    length = 3;
  }
  // An incomplete code at the end counts only the bytes present: a lone 224 gives 1.
  return std::min(length, bytes.size() - at);
}

std::size_t LatchPolicy::handOver(const std::deque<std::uint8_t>& waiting, std::size_t count) {
  std::size_t last = 0;
  for (std::size_t at = 0; at < count; at += codeLength(waiting, at)) {
    last = at;
  }
  // With a count of 0 the noted code stays, so admits can still recognise its repeat.
  if (count > 0) {
    inLatch_.assign(waiting.begin() + static_cast<long>(last),
                    waiting.begin() + static_cast<long>(count));
  }
  return count;
}

bool LatchPolicy::admits(const std::deque<std::uint8_t>& waiting,
                         const std::vector<std::uint8_t>& event) const {
  if (!catchTaps_ || event.empty() || !isPressCode(event.back())) {
    return true;
  }
  if (waiting.empty()) {
    return event != inLatch_;
  }
  // The last code waiting must be this very event.
  std::size_t last = 0;
  for (std::size_t at = 0; at < waiting.size(); at += codeLength(waiting, at)) {
    last = at;
  }
  return waiting.size() - last != event.size() ||
         !std::equal(event.begin(), event.end(), waiting.begin() + static_cast<long>(last));
}

std::size_t LatchPolicy::atTickRead(const std::deque<std::uint8_t>& waiting) {
  if (!catchTaps_) {
    return waiting.size();
  }
  readSees_ = unread_;
  if (unread_) {
    unread_ = false;  // this read sees what the pause or a wait put in the latch
    return 0;
  }
  // With 20 codes waiting, this read takes 20 - 16 + 1 = 5 and leaves 15; with 16 or fewer it
  // takes at most one.
  std::size_t codes = 0;
  for (std::size_t at = 0; at < waiting.size(); at += codeLength(waiting, at)) {
    ++codes;
  }
  // One code for this read, and the oldest beyond the longest backlog with it.
  std::size_t take =
      codes > kLongestBacklog ? codes - kLongestBacklog + 1 : std::min<std::size_t>(codes, 1);
  std::size_t taken = 0;
  while (take-- > 0) {
    taken += codeLength(waiting, taken);
  }
  // Kept so that readHeldUp can mark the code unread again when a freeze interrupts this read.
  readSees_ = taken > 0;
  return handOver(waiting, taken);
}

std::size_t LatchPolicy::duringDelay(const std::deque<std::uint8_t>& waiting) {
  if (!catchTaps_) {
    return waiting.size();
  }
  if (unread_ || waiting.empty()) {
    return 0;
  }
  unread_ = true;
  return handOver(waiting, codeLength(waiting, 0));
}

}  // namespace tangleburr::hosts
