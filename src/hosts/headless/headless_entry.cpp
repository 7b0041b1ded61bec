#include "hosts/headless/headless_entry.h"

#include <memory>
#include <optional>

#include "app/session.h"
#include "app/stream_messages.h"
#include "hosts/common/null_host.h"
#include "hosts/common/termination_signals.h"
#include "records/clip.h"
#include "records/screenshot_png.h"

namespace tangleburr::hosts {
namespace {

// The host that does nothing, looking at the termination signals at every call that the game
// makes: it has no waits of its own to look in.
class SignalWatchingHost final : public NullHost {
 public:
  void openScreen(services::ScreenView view) override {
    TerminationSignals::endProgramIfReceived();
    NullHost::openScreen(view);
  }
  std::optional<std::uint8_t> pollKeyByte() override {
    TerminationSignals::endProgramIfReceived();
    return NullHost::pollKeyByte();
  }
  std::uint8_t waitKeyByte() override {
    TerminationSignals::endProgramIfReceived();
    return NullHost::waitKeyByte();
  }
  void pause(const KeyDelivery& deliver) override {
    TerminationSignals::endProgramIfReceived();
    NullHost::pause(deliver);
  }
  std::optional<std::uint8_t> readStandardInputByte() override {
    TerminationSignals::endProgramIfReceived();
    return NullHost::readStandardInputByte();
  }
};

class HeadlessSession final : public app::SessionHost {
 public:
  void whileWaiting() override { TerminationSignals::endProgramIfReceived(); }
  std::unique_ptr<services::Host> makeHost(const Start& /*start*/) override {
    return std::make_unique<SignalWatchingHost>();
  }
};

}  // namespace

int runHeadless(const app::Options& options, app::RunFiles& files, std::ostream& err) {
  const TerminationSignals signals(TerminationSignals::Interrupt::ends);
  HeadlessSession session;
  auto display = std::make_unique<services::DisplayState>();
  app::StreamMessages messages(err);
  return app::playSession(options, files, session, *display, messages, records::encodeScreenPng,
                          records::availableClipEncoder());
}

}  // namespace tangleburr::hosts
