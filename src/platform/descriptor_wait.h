#pragma once
// Waiting for either of two descriptors (the C runtime's: 0 is standard input) to have something
// to read. Declared for every platform; each room defines it.

#include <chrono>

namespace tangleburr::hosts {

struct Readable {
  bool first;
  bool second;
};

// Waits until `first` or `second` (a negative descriptor is passed over) has something to read
// or has reached its end, until `timeout` has passed, or until a signal arrives, whichever comes
// first; which of the two are readable. A termination signal noted before the call returns at
// once, so that one that came just before the wait does not wait out `timeout`. Throws
// services::HostFailure when the wait fails.
Readable waitReadable(int first, int second, std::chrono::nanoseconds timeout);

}  // namespace tangleburr::hosts
