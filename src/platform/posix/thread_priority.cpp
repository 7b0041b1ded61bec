#include "platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>

namespace tangleburr::hosts {
namespace {

// Low among real-time priorities (a real-time thread of any priority goes before every ordinary
// one), and the share of an ordinary thread at nice -10, about ten times that at nice 0.
constexpr int kRealTimePriority = 5;
constexpr int kRaisedNice = -10;

}  // namespace

void raiseThreadPriority() {
  sched_param parameter{};
  parameter.sched_priority = kRealTimePriority;
  if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameter) == 0) {
    return;
  }
  // On Linux this is the calling thread's own nice value.
  (void)setpriority(PRIO_PROCESS, 0, kRaisedNice);
}

}  // namespace tangleburr::hosts
