/*
 * Turns a termination signal into a number that the run looks at when it is ready. The handler
 * only stores it; endProgramIfReceived later throws from ordinary code, so destructors run on the
 * way out.
 */
#include "hosts/posix/termination_signals.h"

#include <atomic>

#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

std::atomic<int> terminationSignal{0};
// A handler may interrupt a thread at any point; an atomic with a lock could deadlock there.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteTermination(int signal) { terminationSignal.store(signal); }

}  // namespace

TerminationSignals::TerminationSignals() {
  // Cleared before the handlers go in, or a signal arriving in between would be wiped out.
  terminationSignal.store(0);
  struct sigaction action {};
  action.sa_handler = noteTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &previousTerm_);
  sigaction(SIGHUP, &action, &previousHup_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &previousInt_);
}

TerminationSignals::~TerminationSignals() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

int TerminationSignals::received() const { return terminationSignal.load(); }

void TerminationSignals::endProgramIfReceived() const {
  if (received() != 0) {
    throw services::ProgramExit{0, services::ExitCause::terminated};
  }
}

}  // namespace tangleburr::hosts
