#include "app/run.h"

#include <memory>
#include <optional>

#include "app/options.h"
#include "app/shared_files.h"
#include "game/game.h"
#include "hosts/desktop/window_host.h"
#include "hosts/headless/headless_host.h"
#include "records/demo.h"
#include "records/demo_recorder.h"
#include "records/output_file.h"
#include "records/screenshot_png.h"
#include "records/trace.h"

namespace tangleburr::app {
namespace {

constexpr int kFailure = 1;
constexpr int kBadInput = 2;

struct Outputs {
  records::OutputFile trace;
  records::OutputFile screenshot;
  records::OutputFile record;
};

// Plays one run on `host` and returns how it ended.
int play(services::Host& host, game::GameObserver* observer, services::DisplayState& display,
         std::optional<services::ExitCause>& cause, std::ostream& err) {
  auto state = std::make_unique<game::GameState>();
  services::Services services(host, display);
  try {
    game::runProgram(*state, services, observer);
  } catch (const services::ProgramExit& exit) {
    cause = exit.cause;
    return exit.status;
  } catch (const services::IllegalFunctionCall& error) {
    err << "tangleburr: Illegal function call: " << error.what() << "\n";
  } catch (const services::HostFailure& error) {
    err << "tangleburr: " << error.what() << "\n";
  } catch (const records::OutputError& error) {
    err << "tangleburr: " << error.what() << "\n";  // a trace written straight was refused
  }
  return kFailure;
}

}  // namespace

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  try {
    options = parseOptions(arguments);
    if (!options.help && !options.version) {
      refuseSharedFiles(options);
    }
  } catch (const UsageError& error) {
    err << "tangleburr: " << error.what() << "\n" << usageLine() << "\n";
    return kBadInput;
  }
  if (options.help) {
    out << helpText();
    return 0;
  }
  if (options.version) {
    out << versionText();
    return 0;
  }

  std::optional<records::Demo> demo;
  if (options.playback) {
    try {
      demo = records::readDemoFile(*options.playback);
    } catch (const records::DemoError& error) {
      err << "tangleburr: " << error.what() << "\n";
      return kBadInput;
    }
  }

  Outputs outputs;
  try {
    if (options.trace) {
      outputs.trace.open(*options.trace, true);
    }
    if (options.screenshot) {
      outputs.screenshot.open(*options.screenshot, false);
    }
    if (options.record) {
      outputs.record.open(*options.record, false);
    }
  } catch (const records::OutputError& error) {
    err << "tangleburr: " << error.what() << "\n";
    return kFailure;
  }

  std::optional<records::DemoRecorder> recorder;
  auto display = std::make_unique<services::DisplayState>();
  std::optional<services::ExitCause> cause;
  int status = kFailure;

  // A run that never reached the game (no screen) leaves every file as it was. Otherwise the
  // demo is kept however the run ended, and the trace and the screenshot land together or not
  // at all. False when one could not be written.
  const auto writeOutputs = [&]() {
    if (display->screenMode != services::kGraphicsMode) {
      return true;
    }
    bool written = true;
    const auto report = [&](const records::OutputError& error) {
      err << "tangleburr: " << error.what() << "\n";
      written = false;
    };
    if (recorder) {
      try {
        const bool endedByEscape = cause == services::ExitCause::escapeInPlay;
        outputs.record.write(records::formatDemo(recorder->finish(endedByEscape)));
        outputs.record.commit();
      } catch (const records::OutputError& error) {
        report(error);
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
    } catch (const records::OutputError& error) {
      report(error);
    }
    return written;
  };

  std::unique_ptr<services::Host> host;
  if (options.headless) {
    host =
        std::make_unique<hosts::HeadlessHost>(*demo, options.timeOfDay.value_or(demo->timeOfDay));
  } else {
    hosts::WindowSettings settings;
    settings.pace = options.pace;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.timeOfDay = options.timeOfDay;
    if (demo) {
      if (!settings.timeOfDay) {
        settings.timeOfDay = demo->timeOfDay;
      }
      settings.playback = &*demo;
    }
    settings.onDisplayLost = [&writeOutputs, &err]() {
      writeOutputs();
      err.flush();
    };
    try {
      host = hosts::makeWindowHost(settings);
    } catch (const services::HostFailure& error) {
      err << "tangleburr: " << error.what() << "\n";
      return kFailure;
    }
  }
  services::Host* playedHost = host.get();
  if (options.record) {
    playedHost = &recorder.emplace(*host);
  }
  std::optional<records::TraceWriter> traceWriter;
  if (options.trace) {
    traceWriter.emplace(outputs.trace);
  }

  status = play(*playedHost, traceWriter ? &*traceWriter : nullptr, *display, cause, err);
  host.reset();  // the window is closed and the keyboard handed back before anything is written
  if (!writeOutputs()) {
    status = kFailure;
  }
  return status;
}

}  // namespace tangleburr::app
