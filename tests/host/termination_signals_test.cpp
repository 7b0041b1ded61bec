#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "platform/descriptor_wait.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

volatile std::sig_atomic_t ownHandlerRan = 0;
extern "C" void ownHandler(int /*signal*/) { ownHandlerRan = 1; }

TEST(TerminationSignals, NotedWhileInForceAndHandedBackAfter) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_NE(std::signal(signal, ownHandler), SIG_ERR);
    ownHandlerRan = 0;
    {
      const TerminationSignals signals;
      EXPECT_EQ(signals.received(), 0);
      EXPECT_NO_THROW(signals.endProgramIfReceived());
      std::raise(SIGINT);  // ignored: the process goes on
      std::raise(signal);
      EXPECT_EQ(signals.received(), signal);
      EXPECT_EQ(ownHandlerRan, 0);
      try {
        signals.endProgramIfReceived();
        ADD_FAILURE() << "the signal did not end the program";
      } catch (const services::ProgramExit& exit) {
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.cause, services::ExitCause::terminated);
      }
    }
    std::raise(signal);
    EXPECT_EQ(ownHandlerRan, 1) << "the former handler is back";
    {
      const TerminationSignals again;
      EXPECT_EQ(again.received(), 0) << "each starts with nothing noted";
    }
    std::signal(signal, SIG_DFL);
  }
}

// Every other signal that would end the process is noted too, with its own status; SIGINT where
// it ends the run; a signal ignored beforehand stays ignored.
TEST(TerminationSignals, OtherSignalsAreNotedWithTheirStatus) {
  struct Case {
    int signal;
    TerminationSignals::Interrupt interrupt;
    int status;
  };
  const Case cases[] = {
      {SIGQUIT, TerminationSignals::Interrupt::ignored, 128 + SIGQUIT},
      {SIGUSR1, TerminationSignals::Interrupt::ignored, 128 + SIGUSR1},
      {SIGALRM, TerminationSignals::Interrupt::ignored, 128 + SIGALRM},
      {SIGRTMIN + 3, TerminationSignals::Interrupt::ignored, 128 + SIGRTMIN + 3},
      {SIGINT, TerminationSignals::Interrupt::ends, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    const TerminationSignals signals(c.interrupt);
    std::raise(c.signal);
    EXPECT_EQ(signals.received(), c.signal);
    try {
      signals.endProgramIfReceived();
      ADD_FAILURE() << "the signal did not end the program";
    } catch (const services::ProgramExit& exit) {
      EXPECT_EQ(exit.status, c.status);
    }
  }
  ASSERT_NE(std::signal(SIGUSR2, SIG_IGN), SIG_ERR);
  {
    const TerminationSignals signals;
    std::raise(SIGUSR2);
    EXPECT_EQ(signals.received(), 0) << "ignored before, ignored now";
  }
  std::signal(SIGUSR2, SIG_DFL);
}

// A wait on descriptors ends at a termination signal, one that came before it began included
// (after the caller last looked): it does not sleep out its timeout, so that the window's waits
// need no short one to notice a signal.
TEST(TerminationSignals, EndAWaitThatTheyCameJustBefore) {
  const TerminationSignals signals;
  std::raise(SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  const Readable readable = waitReadable(-1, -1, std::chrono::minutes(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "the wait slept out its timeout";
  EXPECT_FALSE(readable.first);
  EXPECT_FALSE(readable.second);
}

}  // namespace
}  // namespace tangleburr::hosts
