#include "app/session.h"

#include <mutex>
#include <optional>
#include <utility>

#include "app/exit_status.h"
#include "app/whole_run.h"
#include "records/demo_playback.h"
#include "records/replay.h"
#include "records/shown_name.h"
#include "records/trace.h"
#include "services/program_exit.h"

namespace tangleburr::app {
namespace {

// What ends the one line of a bad command line's message.
constexpr const char* kSeeHelp = " (tangleburr --help lists the options)";

struct Outputs {
  std::unique_ptr<Output> trace;
  std::unique_ptr<Output> screenshot;
  std::unique_ptr<Output> record;
  std::unique_ptr<Output> clip;
};

// Reads the demo and opens the outputs, a FIFO at the other end of a file waited for (said once
// on `err`).
std::optional<records::Demo> openFiles(const Options& options, RunFiles& files, SessionHost& host,
                                       MessageSink& err, Outputs& outputs) {
  bool waitSaid = false;
  const records::WaitReport waiting = [&](const std::string& waitingFor) {
    if (!waitSaid) {
      err.line("tangleburr: waiting for " + waitingFor + "\n");
      err.flush();
      waitSaid = true;
    }
    host.whileWaiting();
  };
  std::optional<records::Demo> demo;
  if (options.playback) {
    demo = files.readDemo(*options.playback, waiting);
  }
  if (options.trace) {
    outputs.trace = files.openOutput(*options.trace, true, waiting);
  }
  if (options.screenshot) {
    outputs.screenshot = files.openOutput(*options.screenshot, false, waiting);
  }
  if (options.record) {
    outputs.record = files.openOutput(*options.record, false, waiting);
  }
  if (options.clip) {
    outputs.clip = files.openOutput(*options.clip, false, waiting);
  }
  return demo;
}

// The demo watched with the host's viewer: replayed for it, the trace written as the viewer first
// reaches each tick, and the screen that the watching ended on kept for the screenshot.
RunEnd watchDemo(const records::Demo& demo, float timeOfDay, const Options& options,
                 game::GameObserver* trace, SessionHost& host, services::Host& made,
                 services::DisplayState& display) {
  try {
    records::Replay replay(demo, timeOfDay, options.stopAt, trace);
    const services::ProgramExit exit = host.watch(made, replay);
    display = replay.display();
    return {exit.status, exit.cause, {}};
  } catch (const services::ProgramExit& exit) {
    return {exit.status, exit.cause, {}};
  } catch (...) {
    Failure failure = currentFailure();
    return {failure.status, std::nullopt, std::move(failure.message)};
  }
}

// Watching a demo: tells the host which game and tick the demo has reached, and passes
// everything on to the trace, if one is written.
class DemoPositionTold final : public game::GameObserver {
 public:
  DemoPositionTold(SessionHost& session, services::Host& host, game::GameObserver* next)
      : session_(session), host_(host), next_(next) {}
  void gameStarted(const game::GameState& state) override {
    ++games_;
    session_.watchedDemoAt(host_, games_, ticks_);
    if (next_ != nullptr) {
      next_->gameStarted(state);
    }
  }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    ++ticks_;
    session_.watchedDemoAt(host_, games_, ticks_);
    if (next_ != nullptr) {
      next_->tickCompleted(state, display);
    }
  }

 private:
  SessionHost& session_;
  services::Host& host_;
  game::GameObserver* next_;
  int games_ = 0;
  std::uint32_t ticks_ = 0;
};

}  // namespace

int reportFailure(MessageSink& err) {
  const Failure failure = currentFailure();
  err.line("tangleburr: " + failure.message + (failure.showUsage ? kSeeHelp : "") + "\n");
  return failure.status;
}

int playSession(const Options& options, RunFiles& files, SessionHost& host,
                services::DisplayState& display, MessageSink& err,
                ScreenshotEncoder encodeScreenshot, ClipEncoder encodeClip) {
  Outputs outputs;
  std::optional<records::Demo> demo;
  try {
    if (options.screenshot && encodeScreenshot == nullptr) {
      throw UsageError("--screenshot is not available here: this build has no PNG encoder");
    }
    if (options.clip && encodeClip == nullptr) {
      throw UsageError("--clip is not available here: this build has no WebP encoder");
    }
    demo = openFiles(options, files, host, err, outputs);
  } catch (const services::ProgramExit& exit) {
    return exit.status;
  } catch (...) {
    return reportFailure(err);
  }
  const float timeOfDay = demo ? options.timeOfDay.value_or(demo->timeOfDay) : 0;
  if (outputs.clip) {
    // A pass of its own, before the run is watched: the clip is the same whatever the watching.
    try {
      outputs.clip->write(encodeClip(
          *demo, timeOfDay, options.clipScale, options.pace,
          {options.clipFrom.value_or(1), options.stopAt.value_or(records::ClipRange{}.lastTick)}));
      files.commitTogether({outputs.clip.get()});
    } catch (...) {
      return reportFailure(err);
    }
  }
  // A reader that takes nothing (a pipe that is not read) keeps no termination request waiting.
  for (Output* output : {outputs.trace.get(), outputs.screenshot.get(), outputs.record.get()}) {
    if (output != nullptr) {
      output->whenBlocked([&host]() { host.whileWaiting(); });
    }
  }
  if (host.paced() && outputs.trace) {
    outputs.trace->writeLineByLine();  // a reader sees each tick as it is played, and its end soon
  }

  std::optional<records::DemoRecorder> recorder;
  std::optional<services::ExitCause> cause;

  // The rule of what is written when (see session.h). False when an output could not be
  // written.
  const auto writeOutputs = [&]() {
    if (display.screenMode != services::kGraphicsMode) {
      return true;
    }
    bool written = true;
    const auto report = [&]() {
      reportFailure(err);
      written = false;
    };
    if (recorder) {
      const bool endedByEscape = cause == services::ExitCause::escapeInPlay;
      const std::string text = records::formatDemo(recorder->finish(endedByEscape));
      try {
        outputs.record->write(text);
        files.commitTogether({outputs.record.get()});
      } catch (...) {
        report();
        // The run itself is not lost with its output.
        if (const auto kept = files.keepElsewhere(text)) {
          err.line("tangleburr: the demo is kept in " + records::shownName(*kept) + " instead\n");
        }
      }
    }
    if (outputs.trace && !outputs.trace->isOpen()) {
      if (outputs.screenshot) {
        outputs.screenshot->abandon();  // the trace failed during the run, already reported
      }
      return false;
    }
    try {
      if (outputs.screenshot) {
        outputs.screenshot->write(encodeScreenshot(display));
      }
      files.commitTogether({outputs.trace.get(), outputs.screenshot.get()});
    } catch (...) {
      report();
    }
    const std::pair<const Output*, const std::optional<std::string>*> named[] = {
        {outputs.trace.get(), &options.trace},
        {outputs.screenshot.get(), &options.screenshot},
        {outputs.record.get(), &options.record}};
    for (const auto& [output, path] : named) {
      if (output != nullptr && output->cutShort()) {
        err.line("tangleburr: " + (**path == "-" ? "standard output" : records::shownName(**path)) +
                 " was cut short: the run was ended while its reader took no more\n");
      }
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

  std::unique_ptr<services::Host> made;
  try {
    SessionHost::Start start;
    start.watching = demo.has_value();
    start.writeOutputsNow = [&writeOutputsOnce, &err]() {
      const bool written = writeOutputsOnce();
      err.flush();
      return written;
    };
    made = host.makeHost(start);
  } catch (const services::ProgramExit& exit) {
    return exit.status;
  } catch (...) {
    return reportFailure(err);
  }
  services::Host* played = made.get();
  std::optional<records::DemoPlayback> playback;
  if (demo) {
    playback.emplace(*made, *demo, timeOfDay);
    if (options.stopAt) {
      playback->stopAfter(*options.stopAt);
    }
    played = &*playback;
  }
  if (options.record) {
    played = &recorder.emplace(*played);
    host.recording(&*recorder);
  }
  std::optional<records::TraceWriter> traceWriter;
  if (outputs.trace) {
    traceWriter.emplace([&outputs](std::string_view line) { outputs.trace->write(line); });
  }

  game::GameObserver* observer = traceWriter ? &*traceWriter : nullptr;
  RunEnd end{};
  std::optional<DemoPositionTold> position;
  if (demo && host.hasViewer()) {
    end = watchDemo(*demo, timeOfDay, options, observer, host, *made, display);
  } else {
    if (demo) {
      observer = &position.emplace(host, *made, observer);
    }
    end = playWholeRun(*played, display, observer);
  }
  cause = end.cause;
  host.recording(nullptr);
  int status = end.status;
  if (demo && !host.hasViewer() &&
      (end.cause == services::ExitCause::demoEnded ||
       end.cause == services::ExitCause::escapeInPlay)) {
    status = host.watchedDemoEnded(*made).value_or(status);
  }
  if (!end.message.empty()) {
    err.line("tangleburr: " + end.message + "\n");
  }
  playback.reset();
  made.reset();  // the window is closed and the keyboard handed back before anything is written
  if (!writeOutputsOnce()) {
    return kExitFailure;
  }
  return status;
}

}  // namespace tangleburr::app
