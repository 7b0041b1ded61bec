#include "app/session.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "app/exit_status.h"
#include "app/whole_run.h"
#include "records/demo_playback.h"
#include "records/replay.h"
#include "records/shown_name.h"
#include "records/take_over.h"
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
  std::optional<records::Demo> raced;  // --race's demo, read with the rest
};

// Reads the demo and opens the outputs, a FIFO at the other end of a file waited for (said once
// on `err`).
std::optional<records::Demo> openFiles(const Options& options, RunFiles& files, HostEntry& host,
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
  if (options.race) {
    outputs.raced = files.readDemo(*options.race, waiting);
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
// reaches each tick, and the screen that the watching ended on kept for the screenshot. When the
// player takes the run over, `takeOver` gets it, to be played on live (`takenFrom` the demo taken
// over, when it is another than `demo`), and `traceEndsThere` says whether the trace so far ends
// at the tick taken over at.
RunEnd watchDemo(const records::Demo& demo, float timeOfDay, const Options& options,
                 game::GameObserver* trace, HostEntry& host, services::Host& made,
                 services::DisplayState& display, std::optional<records::TakeOver>& takeOver,
                 std::optional<records::Demo>& takenFrom, bool& traceEndsThere) {
  try {
    records::Replay replay(demo, timeOfDay, options.stopAt, trace, host.passProgress(made));
    const services::ProgramExit exit = host.watch(made, replay);
    display = replay.display();
    if (exit.cause == services::ExitCause::takenOver) {
      const records::Replay* other = host.replayTakenOver(made);
      const records::Replay& shown = other != nullptr ? *other : replay;
      takeOver = records::takeOverHere(shown);
      if (!takeOver) {
        return {0, services::ExitCause::watchingStopped, {}};
      }
      if (other != nullptr) {
        takenFrom = other->demo();
      }
      // The trace written while watching ends at that tick: the live ticks can follow.
      traceEndsThere =
          other == nullptr && takeOver->tick > 0 && replay.firstPassReached() == takeOver->tick;
    }
    return {exit.status, exit.cause, {}};
  } catch (const services::ProgramExit& exit) {
    return {exit.status, exit.cause, {}};
  } catch (...) {
    Failure failure = currentFailure();
    return {failure.status, std::nullopt, std::move(failure.message)};
  }
}

// The highest score of the ticks completed after a run was taken over.
class BranchScore final : public game::GameObserver {
 public:
  explicit BranchScore(int score) : score_(score) {}
  void gameStarted(const game::GameState& /*state*/) override {}
  void tickCompleted(const game::GameState& state,
                     const services::DisplayState& /*display*/) override {
    score_ = std::max(score_, static_cast<int>(state.score));
  }
  int score() const { return score_; }

 private:
  int score_;
};

// Live play that keeps the best scores: tells the host of each game's end, with the run's demo so
// far, after passing everything on to the trace, if one is written.
class GameEndTold final : public game::GameObserver {
 public:
  GameEndTold(HostEntry& session, const records::DemoRecorder& recorder, game::GameObserver* next)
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
  HostEntry& session_;
  const records::DemoRecorder& recorder_;
  game::GameObserver* next_;
};

}  // namespace

int reportFailure(MessageSink& err) {
  const Failure failure = currentFailure();
  err.line("tangleburr: " + failure.message + (failure.showUsage ? kSeeHelp : "") + "\n");
  return failure.status;
}

namespace {

// How a live run is played, as its options say; the host tells the recorder the pace it keeps.
records::PlayedWith livePlayedWith(const Options& options) {
  records::PlayedWith played;
  played.pace = options.play.pace;
  played.aids.emplace();
  if (options.play.catchTaps) {
    played.aids->emplace_back("catch-taps");
  }
  played.timeOfDayFrom = options.timeOfDay || options.race
                             ? records::PlayedWith::TimeOfDayFrom::chosen
                             : records::PlayedWith::TimeOfDayFrom::clock;
  return played;
}

// A long pass of the session's own (a clip's, a raced run's first) looks at the host's
// termination requests every so many ticks, as a wait for a file does.
class HostLooks final : public records::PassProgress {
 public:
  explicit HostLooks(HostEntry& host) : host_(host) {}
  void passing(std::uint32_t /*done*/, std::uint32_t /*total*/) override { host_.whileWaiting(); }

 private:
  HostEntry& host_;
};

// One session, from its files opened to its outputs written. writeOutputsOnce() may also be
// called from another thread while the run goes on (HostEntry::Start::writeOutputsNow).
class Session {
 public:
  Session(const Options& options, RunFiles& files, HostEntry& host, services::DisplayState& display,
          MessageSink& err, ScreenshotEncoder encodeScreenshot, ClipEncoder encodeClip)
      : options_(options),
        files_(files),
        host_(host),
        display_(display),
        err_(err),
        encodeScreenshot_(encodeScreenshot),
        encodeClip_(encodeClip) {}

  int play() {
    if (const auto ended = open()) {
      return *ended;
    }
    if (const auto ended = writeClip()) {
      return *ended;
    }
    prepareOutputs();
    if (const auto ended = makeHost()) {
      return *ended;
    }
    const RunEnd end = playRun();
    cause_ = end.cause;
    host_.recording(nullptr);
    int status = end.status;
    if (demo_ && !host_.hasViewer() &&
        (end.cause == services::ExitCause::demoEnded ||
         end.cause == services::ExitCause::escapeInPlay)) {
      status = host_.watchedDemoEnded(*made_).value_or(status);
    }
    if (!end.message.empty()) {
      err_.line("tangleburr: " + end.message + "\n");
    }
    playback_.reset();
    made_.reset();  // the window is closed and the keyboard handed back before anything is written
    return writeOutputsOnce() ? status : kExitFailure;
  }

 private:
  // The demo read and the outputs opened; the exit status when the session ends there.
  std::optional<int> open() {
    try {
      if (options_.screenshot && encodeScreenshot_ == nullptr) {
        throw UsageError("--screenshot is not available here: this build has no PNG encoder");
      }
      if (options_.clip && encodeClip_ == nullptr) {
        throw UsageError("--clip is not available here: this build has no WebP encoder");
      }
      demo_ = openFiles(options_, files_, host_, err_, outputs_);
    } catch (const services::ProgramExit& exit) {
      return exit.status;
    } catch (...) {
      return reportFailure(err_);
    }
    timeOfDay_ = demo_ ? options_.timeOfDay.value_or(demo_->timeOfDay) : 0;
    if (outputs_.raced) {
      // The raced run's first pass, before the window opens, looking at the host's
      // termination requests as a wait for a file does.
      try {
        race_.emplace(std::move(*outputs_.raced), &racePassLooks_);
      } catch (const services::ProgramExit& exit) {
        return exit.status;  // told to end: no file was touched yet
      } catch (...) {
        return reportFailure(err_);
      }
      outputs_.raced.reset();
    }
    return std::nullopt;
  }

  // A pass of its own, before the run is watched: the clip is the same whatever the watching.
  // The pass looks at the host's termination requests as a wait for a file does; one that
  // ends it leaves the clip's file as it was.
  std::optional<int> writeClip() {
    if (!outputs_.clip) {
      return std::nullopt;
    }
    HostLooks looking(host_);
    try {
      encodeClip_(
          {*demo_,
           timeOfDay_,
           options_.clipScale,
           options_.play.pace,
           {options_.clipFrom.value_or(1), options_.stopAt.value_or(records::ClipRange{}.lastTick)},
           nullptr,
           &looking},
          [this](std::string_view bytes) { outputs_.clip->write(bytes); });
      files_.commitTogether({outputs_.clip.get()});
    } catch (const services::ProgramExit& exit) {
      outputs_.clip->abandon();
      err_.line("tangleburr: the clip was not written (" + records::shownName(*options_.clip) +
                " is as it was): the program was told to end\n");
      return exit.status;
    } catch (...) {
      return reportFailure(err_);
    }
    return std::nullopt;
  }

  void prepareOutputs() {
    // A reader that takes nothing (a pipe that is not read) keeps no termination request waiting.
    for (Output* output :
         {outputs_.trace.get(), outputs_.screenshot.get(), outputs_.record.get()}) {
      if (output != nullptr) {
        output->whenBlocked([this]() { host_.whileWaiting(); });
      }
    }
    if (host_.paced() && outputs_.trace) {
      outputs_.trace->writeLineByLine();  // a reader sees each tick as it is played, its end soon
    }
  }

  // The exit status when the host cannot be made.
  std::optional<int> makeHost() {
    try {
      HostEntry::Start start;
      start.watching = demo_.has_value();
      start.race = race_ ? &*race_ : nullptr;
      start.writeOutputsNow = [this]() {
        const bool written = writeOutputsOnce();
        err_.flush();
        return written;
      };
      made_ = host_.makeHost(start);
    } catch (const services::ProgramExit& exit) {
      return exit.status;
    } catch (...) {
      return reportFailure(err_);
    }
    return std::nullopt;
  }

  // The run through its wrappers: the demo's playback (or the host's viewer), the recorder, the
  // trace.
  RunEnd playRun() {
    services::Host* played = made_.get();
    if (demo_) {
      playback_.emplace(*made_, *demo_, timeOfDay_);
      if (options_.stopAt) {
        playback_->stopAfter(*options_.stopAt);
      }
      played = &*playback_;
    }
    // Live play that keeps the best scores is recorded for them, with --record or not.
    const bool keepsBest = !demo_ && host_.keepsBestScores();
    if (options_.record || keepsBest) {
      played = &recorder_.emplace(*played);
      recorder_->setPlayedWith(demo_ ? demo_->playedWith : livePlayedWith(options_));
      host_.recording(&*recorder_);
    }
    // Live play on a host that follows the trace (for the snake's heading) gets each line too.
    const bool told = !demo_ && host_.followsTrace();
    if (outputs_.trace || told) {
      traceWriter_.emplace([this, told](std::string_view line) {
        if (outputs_.trace) {
          outputs_.trace->write(line);
        }
        if (told) {
          host_.traced(line);
        }
      });
    }
    game::GameObserver* observer = traceWriter_ ? &*traceWriter_ : nullptr;
    if (demo_ && host_.hasViewer()) {
      const RunEnd watched = watchDemo(*demo_, timeOfDay_, options_, observer, host_, *made_,
                                       display_, takeOver_, takenFrom_, traceEndsThere_);
      if (!takeOver_) {
        return watched;
      }
      if (!host_.goLive(*made_, takeOver_->tick)) {
        return {0, services::ExitCause::watchingStopped, {}};
      }
      return playTakenOver(*takeOver_);
    }
    if (keepsBest) {
      observer = &gameEnds_.emplace(host_, *recorder_, observer);
    }
    if (race_) {
      race_->setNext(observer);  // the race looks first, so that the picture shows both
      observer = &*race_;
    }
    return playWholeRun(*played, display_, observer);
  }

  // A watched run taken over: played on live from the tick shown, recorded on top of the watched
  // run's input up to there, and kept as a branch of it however it ends. The trace, if one is
  // written, goes on with the live ticks where it ends at that tick (or the host has cut it back
  // there); else it stays the watched run's as far as the viewer went.
  RunEnd playTakenOver(records::TakeOver& takeOver) {
    takeOverHost_.emplace(*made_, takeOver);
    records::Demo recorded = takeOver.before;
    recorded.events.resize(recorded.events.size() - takeOver.replayed);
    recorder_.emplace(*takeOverHost_, std::move(recorded), takeOver.tick);
    host_.recording(&*recorder_);
    const int scoreThere = takeOver.tick == 0 ? 0 : static_cast<int>(takeOver.point->game.score);
    BranchScore score(0);
    // The trace, where it goes on, gets every moment after the tick taken over at.
    struct Both final : game::GameObserver {
      game::GameObserver* first;
      game::GameObserver* second;
      Both(game::GameObserver* a, game::GameObserver* b) : first(a), second(b) {}
      void gameStarted(const game::GameState& state) override {
        first->gameStarted(state);
        if (second != nullptr) {
          second->gameStarted(state);
        }
      }
      void tickCompleted(const game::GameState& state,
                         const services::DisplayState& display) override {
        first->tickCompleted(state, display);
        if (second != nullptr) {
          second->tickCompleted(state, display);
        }
      }
    } observers(&score, nullptr);
    if (traceWriter_ && (traceEndsThere_ || host_.tracesTakeOver())) {
      traceWriter_->goOnAfter(takeOver.point->playback.ticksEnded, takeOver.point->games);
      observers.second = &*traceWriter_;
    }
    const RunEnd end = playWholeRunFrom(*recorder_, display_, *takeOver.point, &observers);
    host_.recording(nullptr);
    const bool endedByEscape = end.cause == services::ExitCause::escapeInPlay;
    branch_ = recorder_->finish(endedByEscape);
    host_.keepBranch(takenFrom_ ? *takenFrom_ : *demo_, takeOver.tick, *branch_,
                     std::max(score.score(), scoreThere), outputs_.record != nullptr);
    return end;
  }

  // Written once, by whichever comes first: the end of the run, or a last resort on another
  // thread (a lost display, a termination request that a stuck display keeps waiting), which
  // the others then wait for.
  bool writeOutputsOnce() {
    std::call_once(writing_, [this]() { allWritten_ = writeOutputs(); });
    return allWritten_;
  }

  // The rule of what is written when (see session.h). False when an output could not be
  // written.
  bool writeOutputs() {
    if (display_.screenMode != services::kGraphicsMode) {
      return true;
    }
    bool written = writeDemo();
    if (outputs_.trace && !outputs_.trace->isOpen()) {
      if (outputs_.screenshot) {
        outputs_.screenshot->abandon();  // the trace failed during the run, already reported
      }
      return false;
    }
    try {
      if (outputs_.screenshot) {
        outputs_.screenshot->write(encodeScreenshot_(display_));
      }
      files_.commitTogether({outputs_.trace.get(), outputs_.screenshot.get()});
    } catch (...) {
      reportFailure(err_);
      written = false;
    }
    sayWhatWasCutShort();
    return written;
  }

  // The demo recorded, kept however the run ended: at its output, or else where the files keep
  // it. False when its output could not be written.
  bool writeDemo() {
    if (!recorder_ || !outputs_.record) {
      return true;
    }
    if (demo_ && !takeOver_) {
      outputs_.record->abandon();  // watched, not taken over: nothing was played to record
      return true;
    }
    const bool endedByEscape = cause_ == services::ExitCause::escapeInPlay;
    const std::string text = records::formatDemo(recorder_->finish(endedByEscape));
    try {
      outputs_.record->write(text);
      files_.commitTogether({outputs_.record.get()});
      return true;
    } catch (...) {
      reportFailure(err_);
    }
    if (const auto kept = files_.keepElsewhere(text)) {
      err_.line("tangleburr: the demo is kept in " + records::shownName(*kept) + " instead\n");
    }
    return false;
  }

  void sayWhatWasCutShort() {
    const std::pair<const Output*, const std::optional<std::string>*> named[] = {
        {outputs_.trace.get(), &options_.trace},
        {outputs_.screenshot.get(), &options_.screenshot},
        {outputs_.record.get(), &options_.record}};
    for (const auto& [output, path] : named) {
      if (output != nullptr && output->cutShort()) {
        err_.line(
            "tangleburr: " + (**path == "-" ? "standard output" : records::shownName(**path)) +
            " was cut short: the run was ended while its reader took no more\n");
      }
    }
  }

  const Options& options_;
  RunFiles& files_;
  HostEntry& host_;
  services::DisplayState& display_;
  MessageSink& err_;
  ScreenshotEncoder encodeScreenshot_;
  ClipEncoder encodeClip_;

  Outputs outputs_;
  std::optional<records::Demo> demo_;
  HostLooks racePassLooks_{host_};
  std::optional<Race> race_;  // --race, made before the host, which draws from it
  float timeOfDay_ = 0;
  std::optional<services::ExitCause> cause_;
  std::once_flag writing_;
  bool allWritten_ = false;
  // The run's host and its wrappers, in the order they are made.
  std::unique_ptr<services::Host> made_;
  std::optional<records::DemoPlayback> playback_;
  std::optional<records::TakeOver> takeOver_;  // a watched run taken over, and its host
  std::optional<records::Demo> takenFrom_;
  bool traceEndsThere_ = false;
  std::optional<records::TakeOverHost> takeOverHost_;
  std::optional<records::DemoRecorder> recorder_;
  std::optional<records::Demo> branch_;  // its demo, once it has ended
  std::optional<records::TraceWriter> traceWriter_;
  std::optional<GameEndTold> gameEnds_;
};

}  // namespace

int playSession(const Options& options, RunFiles& files, HostEntry& host,
                services::DisplayState& display, MessageSink& err,
                ScreenshotEncoder encodeScreenshot, ClipEncoder encodeClip) {
  Session session(options, files, host, display, err, encodeScreenshot, encodeClip);
  return session.play();
}

}  // namespace tangleburr::app
