#pragma once
// The signals that end the program. While a TerminationSignals lives, every signal whose default
// action would end the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and
// the rest, the real-time signals included) is only noted, so that the run can end cleanly at its
// next look: its outputs written, no temporary file left. A signal that was already ignored when
// it came into force (as under nohup) stays ignored, and SIGINT (Ctrl+C on the terminal) may be
// ignored instead, where the game has the keyboard and no break key. The former handlers come
// back when it goes. One at a time.
//
// The declaration is every platform's; each platform's room has its definition (on POSIX
// systems, src/platform/posix/termination_signals.cpp, with the signals' numbers).

#include <memory>

namespace tangleburr::hosts {

class TerminationSignals {
 public:
  enum class Interrupt { ignored, ends };

  explicit TerminationSignals(Interrupt interrupt = Interrupt::ignored);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether SIGINT ends the run from now on: a host that takes the keyboard (a window) ignores it
  // once it has, and lets it end a wait before then. Left alone when it was ignored at the start.
  void setInterrupt(Interrupt interrupt);

  // The first signal noted since the start, or 0.
  static int received();
  // Ends the program (services::ProgramExit, cause terminated) when a signal was noted.
  static void endProgramIfReceived();
  // Called as a signal is noted, from whatever thread notes it, so that a wait that the request
  // does not end by itself (the window's wait for its events on Windows, where it has no
  // descriptor) ends at once; nullptr for none. Where a signal ends every wait by itself (POSIX
  // systems), it is never called.
  static void setWake(void (*wake)());
  // The exit status of a run that `signal` ended: 0 for SIGTERM, SIGHUP and SIGINT, which ask the
  // program to end as its window's close button does; 128 + its number for any other, as a shell
  // reports a process that a signal ended.
  static int exitStatus(int signal);

 private:
  struct Previous;  // the handlers that were in force before
  std::unique_ptr<Previous> previous_;
};

}  // namespace tangleburr::hosts
