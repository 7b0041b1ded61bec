#include "platform/termination_signals.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

std::atomic<int> terminationSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteTermination(int signal) {
  int none = 0;
  terminationSignal.compare_exchange_strong(none, signal);
}

// Every signal whose default action ends the process, but those that report a fault of the
// program itself (SIGSEGV, SIGABRT and so on), which must keep ending it at once. SIGPIPE is the
// program's own affair: a write to a reader that has gone fails instead.
std::vector<int> terminatingSignals() {
  std::vector<int> signals{SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    signals.push_back(signal);
  }
  return signals;
}

}  // namespace

struct TerminationSignals::Previous {
  std::vector<std::pair<int, struct sigaction>> handlers;
};

TerminationSignals::TerminationSignals(Interrupt interrupt)
    : previous_(std::make_unique<Previous>()) {
  terminationSignal.store(0);
  struct sigaction note {};
  note.sa_handler = noteTermination;
  note.sa_flags = SA_RESTART;  // the calls under way go on; the run looks at the note itself
  sigfillset(&note.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : terminatingSignals()) {
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;  // ignored from the start: left so
    }
    const bool ignored = signal == SIGINT && interrupt == Interrupt::ignored;
    if (sigaction(signal, ignored ? &ignore : &note, nullptr) == 0) {
      previous_->handlers.emplace_back(signal, before);
    }
  }
}

void TerminationSignals::setInterrupt(Interrupt interrupt) {
  const auto held = std::find_if(previous_->handlers.begin(), previous_->handlers.end(),
                                 [](const auto& handler) { return handler.first == SIGINT; });
  if (held == previous_->handlers.end()) {
    return;  // ignored from the start
  }
  struct sigaction action {};
  action.sa_handler = interrupt == Interrupt::ends ? noteTermination : SIG_IGN;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  for (auto it = previous_->handlers.rbegin(); it != previous_->handlers.rend(); ++it) {
    sigaction(it->first, &it->second, nullptr);
  }
}

int TerminationSignals::received() { return terminationSignal.load(); }

void TerminationSignals::endProgramIfReceived() {
  if (const int signal = received(); signal != 0) {
    throw services::ProgramExit{exitStatus(signal), services::ExitCause::terminated};
  }
}

void TerminationSignals::setWake(void (* /*wake*/)()) {}  // a signal ends the waits by itself

int TerminationSignals::exitStatus(int signal) {
  return signal == SIGTERM || signal == SIGHUP || signal == SIGINT ? 0 : 128 + signal;
}

}  // namespace tangleburr::hosts
