#include "app/session.h"

#include <mutex>
#include <optional>

#include "app/exit_status.h"
#include "app/whole_run.h"
#include "records/demo_playback.h"
#include "records/replay.h"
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
    const services::ExitCause cause = host.watch(made, replay);
    display = replay.display();
    return {0, cause, {}};
  } catch (const services::ProgramExit& exit) {
    return {exit.status, exit.cause, {}};
  } catch (...) {
    Failure failure = currentFailure();
    return {failure.status, std::nullopt, std::move(failure.message)};
  }
}

// Live play that keeps the best scores: tells the host of each game's end, with the run's demo so
// far, after passing everything on to the trace, if one is written.
class GameEndTold final : public game::GameObserver {
 public:
  GameEndTold(SessionHost& session, const records::DemoRecorder& recorder, game::GameObserver* next)
      : session_(session), recorder_(recorder), next_(next) {}
  void gameStarted(const game::GameState& state) override {
    if (next_ != nullptr) {
      next_->gameStarted(state);
    }
  }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    if (next_ != nullptr) {
      next_->tickCompleted(state, display);
    }
    if (state.alive == 0) {
      // The recorder counts this tick once its pause begins: the demo ends after it.
      records::Demo runSoFar = recorder_.finish(false);
      runSoFar.endTick = *runSoFar.endTick + 1;
      session_.gameEnded(static_cast<int>(state.score), runSoFar);
    }
  }

 private:
  SessionHost& session_;
  const records::DemoRecorder& recorder_;
  game::GameObserver* next_;
};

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
    if (recorder && outputs.record) {
      try {
        const bool endedByEscape = cause == services::ExitCause::escapeInPlay;
        outputs.record->write(records::formatDemo(recorder->finish(endedByEscape)));
        files.commitTogether({outputs.record.get()});
      } catch (...) {
        report();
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
  const bool keepsBest = !demo && host.keepsBestScores();
  if (options.record || keepsBest) {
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
  std::optional<GameEndTold> gameEnds;
  if (demo && host.hasViewer()) {
    end = watchDemo(*demo, timeOfDay, options, observer, host, *made, display);
  } else {
    if (demo) {
      observer = &position.emplace(host, *made, observer);
    }
    if (keepsBest) {
      observer = &gameEnds.emplace(host, *recorder, observer);
    }
    end = playWholeRun(*played, display, observer);
  }
  cause = end.cause;
  host.recording(nullptr);
  if (demo && !host.hasViewer() &&
      (end.cause == services::ExitCause::demoEnded ||
       end.cause == services::ExitCause::escapeInPlay)) {
    host.watchedDemoEnded(*made);
  }
  if (!end.message.empty()) {
    err.line("tangleburr: " + end.message + "\n");
  }
  playback.reset();
  made.reset();  // the window is closed and the keyboard handed back before anything is written
  if (!writeOutputsOnce()) {
    return kExitFailure;
  }
  return end.status;
}

}  // namespace tangleburr::app
