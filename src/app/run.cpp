#include "app/run.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "app/exit_status.h"
#include "app/options.h"
#include "app/shared_files.h"
#include "app/whole_run.h"
#include "hosts/common/null_host.h"
#include "hosts/common/settings.h"
#include "hosts/desktop/window_host.h"
#include "hosts/posix/termination_signals.h"
#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/demo_recorder.h"
#include "records/output_file.h"
#include "records/screenshot_png.h"
#include "records/trace.h"

namespace tangleburr::app {
namespace {

struct Outputs {
  records::OutputFile trace;
  records::OutputFile screenshot;
  records::OutputFile record;
};

// What ends the one line of a bad command line's message.
constexpr const char* kSeeHelp = " (tangleburr --help lists the options)";

// Reports the failure in flight on `err` and returns its exit status; call it only from a catch
// handler.
int reportFailure(std::ostream& err) {
  const Failure failure = currentFailure();
  err << "tangleburr: " << failure.message << (failure.showUsage ? kSeeHelp : "") << "\n";
  return failure.status;
}

}  // namespace

namespace {

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  Options options;
  try {
    options = parseOptions(arguments);
    if (!options.help && !options.version) {
      refuseSharedFiles(options);
    }
  } catch (...) {
    return reportFailure(err);
  }
  if (options.help) {
    out << helpText();
    return kExitNormal;
  }
  if (options.version) {
    out << versionText();
    return kExitNormal;
  }

  // From here to the end, a termination signal ends the run cleanly. Ctrl+C does so only
  // without a window: in one, the game has the keyboard and no break key.
  const hosts::TerminationSignals signals(options.headless
                                              ? hosts::TerminationSignals::Interrupt::ends
                                              : hosts::TerminationSignals::Interrupt::ignored);
  // A FIFO at the other end of a file is waited for, said once on standard error; a
  // termination signal ends the wait, and the run then changes no file.
  bool waitSaid = false;
  const records::WaitReport waiting = [&err, &waitSaid](const std::string& waitingFor) {
    if (!waitSaid) {
      err << "tangleburr: waiting for " << waitingFor << "\n";
      err.flush();
      waitSaid = true;
    }
    hosts::TerminationSignals::endProgramIfReceived();
  };

  std::optional<records::Demo> demo;
  Outputs outputs;
  try {
    if (options.playback) {
      demo = records::readDemoFile(*options.playback, waiting,
                                   hosts::TerminationSignals::endProgramIfReceived);
    }
    if (options.trace) {
      outputs.trace.open(*options.trace, true, waiting);
    }
    if (options.screenshot) {
      outputs.screenshot.open(*options.screenshot, false, waiting);
    }
    if (options.record) {
      outputs.record.open(*options.record, false, waiting);
    }
  } catch (const services::ProgramExit& exit) {
    return exit.status;
  } catch (...) {
    return reportFailure(err);
  }
  if (!options.headless) {
    outputs.trace.writeLineByLine();  // a reader sees each tick as it is played, and its end soon
  }

  std::optional<records::DemoRecorder> recorder;
  auto display = std::make_unique<services::DisplayState>();
  std::optional<services::ExitCause> cause;

  // A run that never reached the game (no screen) leaves every file as it was. Otherwise the
  // demo is kept however the run ended, and the trace and the screenshot land together or not
  // at all. False when one could not be written.
  const auto writeOutputs = [&]() {
    if (display->screenMode != services::kGraphicsMode) {
      return true;
    }
    bool written = true;
    const auto report = [&]() {
      reportFailure(err);
      written = false;
    };
    if (recorder) {
      try {
        const bool endedByEscape = cause == services::ExitCause::escapeInPlay;
        outputs.record.write(records::formatDemo(recorder->finish(endedByEscape)));
        outputs.record.commit();
      } catch (...) {
        report();
      }
    }
    if (options.trace && !outputs.trace.isOpen()) {
      outputs.screenshot.abandon();  // the trace failed during the run, already reported
      return false;
    }
    try {
      if (options.screenshot) {
        outputs.screenshot.write(records::encodeScreenPng(*display));
      }
      records::OutputFile::commitTogether({&outputs.trace, &outputs.screenshot});
    } catch (...) {
      report();
    }
    return written;
  };

  // Written once, by whichever comes first: the end of the run, or a last resort on another
  // thread (a lost display, a termination request that a stuck display keeps waiting), which
  // the others then wait for.
  std::once_flag writing;
  bool allWritten = false;
  const auto writeOutputsOnce = [&]() {
    std::call_once(writing, [&]() { allWritten = writeOutputs(); });
    return allWritten;
  };

  const float playbackTimeOfDay = demo ? options.timeOfDay.value_or(demo->timeOfDay) : 0;
  std::unique_ptr<services::Host> host;
  hosts::DesktopHost* window = nullptr;
  if (options.headless) {
    host = std::make_unique<hosts::SignalWatchingHost>(std::make_unique<hosts::NullHost>());
  } else {
    hosts::WindowSettings settings;
    settings.pace = options.pace;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.timeOfDay = options.timeOfDay;
    settings.holdEachCode = options.catchTaps;
    settings.freezeWhileAway = options.focusPause;
    settings.watching = demo.has_value();
    settings.settingsFile =
        hosts::settingsPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    settings.note = [&err](const std::string& line) { err << "tangleburr: " << line << "\n"; };
    settings.onDisplayLost = [&writeOutputsOnce, &err]() {
      const bool written = writeOutputsOnce();
      err.flush();
      return written;
    };
    try {
      auto desktop = hosts::makeWindowHost(settings);
      window = desktop.get();
      host = std::move(desktop);
    } catch (...) {
      return reportFailure(err);
    }
  }
  services::Host* playedHost = host.get();
  std::optional<records::DemoPlayback> playback;
  if (demo) {
    playedHost = &playback.emplace(*host, *demo, playbackTimeOfDay);
  }
  if (options.record) {
    playedHost = &recorder.emplace(*host);
  }
  std::optional<records::TraceWriter> traceWriter;
  if (options.trace) {
    traceWriter.emplace([&outputs](std::string_view line) { outputs.trace.write(line); });
  }

  const RunEnd end = playWholeRun(*playedHost, *display, traceWriter ? &*traceWriter : nullptr);
  cause = end.cause;
  if (window != nullptr && demo && end.cause == services::ExitCause::demoEnded) {
    window->showUntilKeyOrClose();  // the watched demo is over: its last picture stays
  }
  if (!end.message.empty()) {
    err << "tangleburr: " << end.message << "\n";
  }
  host.reset();  // the window is closed and the keyboard handed back before anything is written
  if (!writeOutputsOnce()) {
    return kExitFailure;
  }
  return end.status;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // A failure that no step above catches (out of memory on the way) is still one line and its
  // status, not an abort.
  try {
    return runCommandLine(arguments, out, err);
  } catch (...) {
    return reportFailure(err);
  }
}

}  // namespace tangleburr::app
