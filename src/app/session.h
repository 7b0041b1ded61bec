#pragma once
// A session: one run of the program with its files, on any host and any platform. It reads the
// demo to play, opens the outputs, plays the whole run through the playback, recording and trace
// wrappers, and writes the outputs by one rule:
//  - a run that never reached the game (no screen was set) leaves every file as it was;
//  - otherwise the demo recorded is kept however the run ended;
//  - the trace and the screenshot land together or not at all.
// The host's entry (src/hosts/*/) gives the files (platform/run_files.h) and makes the host.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/options.h"
#include "app/race.h"
#include "platform/run_files.h"
#include "records/clip.h"
#include "records/demo_recorder.h"
#include "records/replay.h"
#include "services/display.h"
#include "services/host.h"
#include "services/program_exit.h"

namespace tangleburr::app {

// Where a session's messages go, a line at a time ("tangleburr: ...", each ending in a newline).
// An interface of its own rather than a stream, so that a host without streams (the web page,
// where std::ostream would bring the whole locale machinery into its download) needs none;
// app/stream_messages.h gives one that writes to a stream.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void line(std::string_view text) = 0;
  // The lines so far reach their reader now (the run may end without unwinding).
  virtual void flush() {}
};

// The host's entry as the session sees it: what the session asks of it (the host it plays on,
// what to do while a file is waited for, the recording, the viewer). Not itself a
// services::Host: it makes one (makeHost).
class HostEntry {
 public:
  virtual ~HostEntry() = default;

  // Called about every tenth of a second while a file is waited for (a FIFO's other end), and
  // every 64 ticks of --clip's pass; may throw services::ProgramExit to end the wait or
  // the pass (a termination request), and the run then changes no file.
  virtual void whileWaiting() {}
  // A run at a pace, whose readers follow its outputs: those written straight get each line at
  // once.
  virtual bool paced() const { return false; }

  struct Start {
    bool watching = false;  // a demo is played
    // Writes the outputs at once, if not written yet; callable once from any thread, for a
    // host that cannot unwind (a lost display). False when an output could not be written.
    std::function<bool()> writeOutputsNow;
    // Live play races a recorded run (--race): the host plays with its time of day and may
    // draw its ghost and splits over the picture, never into the game's screen. It lives while
    // the host does.
    const Race* race = nullptr;
  };
  // Makes the host that the game plays on. May throw any of the program's failures.
  virtual std::unique_ptr<services::Host> makeHost(const Start& start) = 0;
  // The recorder of a run with --record while the run goes on (its demo so far is
  // recorder->finish(false)), and nullptr when it ends. A host that sets the pace tells it of the
  // pace in force (notePace), for the demo's record of how the run was played.
  virtual void recording(records::DemoRecorder* /*recorder*/) {}
  // True when the host watches a demo with the viewer (viewer/viewer.h): watch() then plays
  // it instead of the straight playback, and watchedDemoEnded is not called.
  virtual bool hasViewer() const { return false; }
  // Watches `replay` on `host` (made by makeHost) until the watching ends, and says how: the
  // exit status and the cause (a termination signal gives its own status).
  virtual services::ProgramExit watch(services::Host& /*host*/, records::Replay& /*replay*/) {
    return {0, services::ExitCause::demoEnded};
  }
  // watch() ended with ExitCause::takenOver: the player plays the watched run on from the tick
  // that the replay stands at (`tick`), on the same host, which plays live from now on. False when
  // the host cannot: the watching then ends as by Escape.
  virtual bool goLive(services::Host& /*host*/, std::uint32_t /*tick*/) { return false; }
  // After watch() ended with ExitCause::takenOver: the replay taken over, when the host's viewer
  // showed another than the one it was handed (a demo dropped on the window); it lives as long
  // as `host`. Nothing: the one handed to watch().
  virtual const records::Replay* replayTakenOver(services::Host& /*host*/) { return nullptr; }
  // The trace goes on with the live ticks after a take-over: the host has cut it back to the
  // tick taken over at in goLive (where it can: the page's is its own string). Otherwise it goes
  // on only where the viewer had gone no further than that tick.
  virtual bool tracesTakeOver() const { return false; }
  // A run taken over has ended, however it ended: `branch` is its whole demo, the watched
  // `watched` up to the end of tick `partedAt` and the player's from there, and `score` the
  // highest it reached after that tick. Kept by the host where it keeps such runs (beside the
  // best scores), unless the session wrote it to --record's file (`recorded`).
  virtual void keepBranch(const records::Demo& /*watched*/, std::uint32_t /*partedAt*/,
                          const records::Demo& /*branch*/, int /*score*/, bool /*recorded*/) {}
  // What hears of the long passes over the watched demo on `host` (the replay's first pass and
  // its seeks), to show them and stop them by throwing (services::ProgramExit); nullptr: none.
  virtual records::PassProgress* passProgress(services::Host& /*host*/) { return nullptr; }
  // The run has ended as the game ends it, at the end of the watched demo or by an Escape it
  // recorded in play; the host is still there (a window can keep its last picture). The run's
  // exit status when what came then decides it (a termination signal while the last picture
  // stays), else nothing.
  virtual std::optional<int> watchedDemoEnded(services::Host& /*host*/) { return std::nullopt; }
  // Live play that keeps the best scores (player_files/best_scores.h): the run is recorded even
  // without --record, and gameEnded hears of each game's end, with its score and the run's demo
  // up to then.
  virtual bool keepsBestScores() const { return false; }
  virtual void gameEnded(int /*score*/, const records::Demo& /*runSoFar*/) {}
  // Live play whose host follows the run's trace (a heading to turn from, live_host/turning.h):
  // traced hears each line of it as it is made, whether or not --trace writes it.
  virtual bool followsTrace() const { return false; }
  virtual void traced(std::string_view /*line*/) {}
};

// How a screenshot's bytes are made from the last picture: records::encodeScreenPng where there
// is zlib (every native build); nullptr where there is none (the web page), and --screenshot is
// then refused.
using ScreenshotEncoder = std::string (*)(const services::DisplayState& display);

// How a clip (--clip) is made from the demo: records::availableClipEncoder() gives the build's.
using ClipEncoder = records::ClipEncoder;

// Plays a session of `options` (parsed, its files checked distinct) and returns the exit status.
// Failures are reported on `err`, one line each. `display` is the run's screen, which keeps the
// last picture.
int playSession(const Options& options, RunFiles& files, HostEntry& host,
                services::DisplayState& display, MessageSink& err,
                ScreenshotEncoder encodeScreenshot, ClipEncoder encodeClip = nullptr);

// Reports the failure in flight on `err` ("tangleburr: ...") and returns its exit status; call it
// only from a catch handler.
int reportFailure(MessageSink& err);

}  // namespace tangleburr::app
