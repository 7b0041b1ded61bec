#pragma once
// The signals that ask a live run to end. While a TerminationSignals lives, SIGTERM and SIGHUP are
// only noted, so that the run can end cleanly at its next look, and SIGINT (Ctrl+C on the
// terminal) is ignored, as the game has no break key. The former handlers come back when it goes.
// One at a time.

#include <signal.h>

namespace tangleburr::hosts {

class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The signal noted since the start, or 0.
  int received() const;
  // Ends the program (services::ProgramExit, status 0) when one was noted.
  void endProgramIfReceived() const;

 private:
  struct sigaction previousTerm_ {};
  struct sigaction previousHup_ {};
  struct sigaction previousInt_ {};
};

}  // namespace tangleburr::hosts
