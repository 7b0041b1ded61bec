#include "platform/descriptor_wait.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/termination_signals.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {

Readable waitReadable(int first, int second, std::chrono::nanoseconds timeout) {
  pollfd descriptors[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  const timespec limit{static_cast<time_t>(seconds.count()),
                       static_cast<long>((timeout - seconds).count())};
  // A termination signal that comes after the caller last looked and before the wait begins
  // must end the wait as well: the signals are held back from the look here until the wait
  // itself, which lets them in (ppoll sets the mask and waits in one step). So a wait needs no
  // short timeout to notice them.
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &all, &before);
  if (TerminationSignals::received() != 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return {false, false};
  }
  const int count = ::ppoll(descriptors, 2, &limit, &before);
  const int error = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);  // a signal held back meanwhile comes now
  if (count < 0) {
    if (error != EINTR) {
      throw services::HostFailure(std::string("cannot wait for input: ") + std::strerror(error));
    }
    return {false, false};
  }
  return {descriptors[0].revents != 0, descriptors[1].revents != 0};
}

}  // namespace tangleburr::hosts
