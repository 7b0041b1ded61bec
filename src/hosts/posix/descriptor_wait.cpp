/*
 * Waits on two descriptors at once with a single ppoll and tells which of them has something to
 * report.
 */
#include "hosts/common/descriptor_wait.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "services/program_exit.h"

namespace tangleburr::hosts {

Readable waitReadable(int first, int second, std::chrono::nanoseconds timeout) {
  pollfd descriptors[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  // 1.5 s becomes 1 s and 500000000 ns, as a timespec's nanoseconds must stay below one second.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>((timeout - seconds).count())};
  if (::ppoll(descriptors, 2, &limit, nullptr) < 0) {
    // A signal ends the wait early, reported like a timeout.
    if (errno != EINTR) {
      throw services::HostFailure(std::string("cannot wait for input: ") + std::strerror(errno));
    }
    return {false, false};
  }
  // Hang-ups and errors count too, not just POLLIN; a negative descriptor is ignored by ppoll and
  // gives false.
  return {descriptors[0].revents != 0, descriptors[1].revents != 0};
}

}  // namespace tangleburr::hosts
