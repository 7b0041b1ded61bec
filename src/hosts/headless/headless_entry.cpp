#include "hosts/headless/headless_entry.h"

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/exit_status.h"
#include "app/session.h"
#include "app/stream_messages.h"
#include "hosts/headless/null_host.h"
#include "platform/termination_signals.h"
#include "records/clip.h"
#include "records/screenshot_png.h"
#include "records/shown_name.h"
#include "records/verdict.h"
#ifdef TANGLEBURR_HAVE_SODIUM
#include "records/verdict_signature.h"
#endif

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

class HeadlessSession final : public app::HostEntry {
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

int runVerify(const app::Options& options, app::RunFiles& files, std::ostream& out,
              std::ostream& err) {
  const TerminationSignals signals(TerminationSignals::Interrupt::ends);
  try {
    const records::Demo demo = files.readDemo(
        *options.verify, [](const std::string&) { TerminationSignals::endProgramIfReceived(); });
    records::VerdictLimits limits;
    limits.ticks = options.maxTicks;
    limits.time = std::chrono::seconds(options.maxSeconds);
    limits.goOn = []() { return TerminationSignals::received() == 0; };
    const records::Verdict verdict = records::verifyRun(demo, limits);
    const std::string version = app::versionText();
    out << records::formatVerdict(verdict, version.substr(0, version.size() - 1)) << "\n";
    out.flush();
    return out ? app::kExitNormal : app::kExitFailure;
  } catch (const records::VerdictLimitError& limit) {
    if (const int signal = TerminationSignals::received()) {
      err << "tangleburr: the verification was stopped\n";
      return TerminationSignals::exitStatus(signal);
    }
    err << "tangleburr: " << records::shownName(*options.verify) << ": " << limit.what() << "\n";
    return app::kExitBadInput;
  } catch (const services::ProgramExit& exit) {
    return exit.status;  // told to end while the demo was waited for
  } catch (...) {
    return app::reportFailure(err);
  }
}

#ifdef TANGLEBURR_HAVE_SODIUM
namespace {

// The verdict object in a board's answer ({"id":..., "verdict":{...}, ...}), or the text as it is
// when it holds no "verdict" field.
std::string verdictIn(const std::string& text) {
  const std::string field = "\"verdict\":";
  const std::size_t at = text.find(field);
  if (at == std::string::npos) {
    return text;
  }
  const std::size_t from = text.find('{', at + field.size());
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return text.substr(from, i + 1 - from);
    }
  }
  return text;
}

// At most this much of a file that holds a verdict or a key is read.
constexpr std::size_t kLargestVerdictFile = std::size_t{1} << 20;

std::optional<std::string> readSmall(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string text(kLargestVerdictFile, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

}  // namespace
#endif

int runCheckVerdict(const app::Options& options, std::ostream& out, std::ostream& err) {
  const std::string& path = *options.checkVerdict;
#ifdef TANGLEBURR_HAVE_SODIUM
  const auto text = readSmall(path);
  if (!text) {
    err << "tangleburr: cannot read " << records::shownName(path) << "\n";
    return app::kExitBadInput;
  }
  std::string key = *options.boardKey;
  if (key.size() != 64 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    const auto held = readSmall(key);
    if (!held) {
      err << "tangleburr: --board-key takes 64 hexadecimal digits or a file that holds them, not '"
          << records::shownName(key) << "'\n";
      return app::kExitBadInput;
    }
    key = held->substr(0, held->find_first_of("\r\n"));
  }
  const auto split = records::splitSignature(verdictIn(*text));
  if (!split) {
    err << "tangleburr: " << records::shownName(path) << ": holds no signed verdict\n";
    return app::kExitBadInput;
  }
  if (!records::signatureHolds(split->text, split->signature, key)) {
    err << "tangleburr: " << records::shownName(path)
        << ": the signature does not hold: the verdict was changed, or signed with another key\n";
    return app::kExitFailure;
  }
  out << "the verdict holds: signed with the key " << key << "\n";
  return app::kExitNormal;
#else
  (void)out;
  err << "tangleburr: " << records::shownName(path)
      << ": this build cannot check signatures (it was built without libsodium)\n";
  return app::kExitFailure;
#endif
}

}  // namespace tangleburr::hosts
