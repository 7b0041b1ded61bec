#include "program/program.h"

#include "app/exit_status.h"
#include "app/options.h"
#include "app/session.h"
#include "app/shared_files.h"
#include "app/stream_messages.h"
#include "hosts/headless/headless_entry.h"
#include "live_host/bindings.h"
#include "platform/platform.h"
#ifdef TANGLEBURR_HAVE_DESKTOP
#include "hosts/window/desktop_entry.h"
#endif

namespace tangleburr::program {

namespace {

int runArguments(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<app::RunFiles> platformFiles = hosts::makeRunFiles();
  app::RunFiles& files = *platformFiles;
  app::Options options;
  try {
    options = app::parseOptions(arguments);
    if (hosts::Bindings bindings; const auto refusal = hosts::applyBindings(
                                      bindings, options.play.bindings, hosts::KeyNaming::window)) {
      throw app::UsageError("--bind: " + *refusal);
    }
    if (!options.help && !options.version) {
      app::refuseSharedFiles(options, files);
    }
  } catch (...) {
    return app::reportFailure(err);
  }
  if (options.help) {
    out << app::helpText();
    return app::kExitNormal;
  }
  if (options.version) {
    out << app::versionText();
    return app::kExitNormal;
  }
  if (options.verify) {
    return hosts::runVerify(options, files, out, err);
  }
  if (options.checkVerdict) {
    return hosts::runCheckVerdict(options, out, err);
  }
  if (options.headless) {
    return hosts::runHeadless(options, files, err);
  }
#ifdef TANGLEBURR_HAVE_DESKTOP
  return hosts::runDesktop(options, files, err);
#else
  err << "tangleburr: this build has no window (it was built without the desktop host): "
         "--playback FILE --headless plays a demo without one\n";
  return app::kExitBadInput;
#endif
}

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  // A failure that no step catches on its way (out of memory, say) is still one line and its
  // status, not an abort.
  try {
    return runArguments(arguments, out, err);
  } catch (...) {
    return app::reportFailure(err);
  }
}

}  // namespace tangleburr::program
