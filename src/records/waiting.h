#pragma once
// A file that has to wait for its other end: a FIFO that no one has opened for writing (a demo)
// or for reading (an output) yet, or a pipe or terminal that has not written anything.

#include <functional>
#include <string>

namespace tangleburr::records {

// Called at once or soon after the wait begins, and then about every tenth of a second until it
// ends, with what the program waits for ("a writer of the FIFO NAME"); it may throw to end the
// wait (a termination request).
using WaitReport = std::function<void(const std::string& waitingFor)>;

}  // namespace tangleburr::records
