#pragma once
// The signals that end the program. While a TerminationSignals lives, every signal whose default
// action would end the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM and
// the rest, the real-time signals included) is only noted, so that the run can end cleanly at its
// next look: its outputs written, no temporary file left. A signal that was already ignored when
// it came into force (as under nohup) stays ignored, and SIGINT (Ctrl+C on the terminal) may be
// ignored instead, where the game has the keyboard and no break key. The former handlers come
// back when it goes. One at a time.

#include <signal.h>

#include <memory>
#include <utility>
#include <vector>

#include "services/host.h"

namespace tangleburr::hosts {

class TerminationSignals {
 public:
  enum class Interrupt { ignored, ends };

  explicit TerminationSignals(Interrupt interrupt = Interrupt::ignored);
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The first signal noted since the start, or 0.
  static int received();
  // Ends the program (services::ProgramExit, cause terminated) when a signal was noted.
  static void endProgramIfReceived();
  // The exit status of a run that `signal` ended: 0 for SIGTERM, SIGHUP and SIGINT, which ask the
  // program to end as its window's close button does; 128 + its number for any other, as a shell
  // reports a process that a signal ended.
  static int exitStatus(int signal);

 private:
  std::vector<std::pair<int, struct sigaction>> previous_;
};

// A host that looks at the termination signals at every call that the game makes, for a host
// that has no waits of its own to look in (headless playback). Forwards everything to `inner`.
class SignalWatchingHost final : public services::Host {
 public:
  explicit SignalWatchingHost(std::unique_ptr<services::Host> inner) : inner_(std::move(inner)) {}

  void openScreen(services::ScreenView view) override;
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override { return inner_->timeOfDay(); }
  bool standardInputRedirected() override { return inner_->standardInputRedirected(); }
  std::optional<std::uint8_t> readStandardInputByte() override;

 private:
  std::unique_ptr<services::Host> inner_;
};

}  // namespace tangleburr::hosts
