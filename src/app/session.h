#pragma once
// A session: one run of the program with its files, on any host and any platform. It reads the
// demo to play, opens the outputs, plays the whole run through the playback, recording and trace
// wrappers, and writes the outputs by one rule:
//  - a run that never reached the game (no screen was set) leaves every file as it was;
//  - otherwise the demo recorded is kept however the run ended;
//  - the trace and the screenshot land together or not at all.
// The host's entry (src/hosts/*/) gives the files (app/run_files.h) and makes the host.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/options.h"
#include "app/run_files.h"
#include "records/clip.h"
#include "records/demo_recorder.h"
#include "records/replay.h"
#include "services/display.h"
#include "services/host.h"

namespace tangleburr::app {

// What the session asks of the host's entry.
class SessionHost {
 public:
  virtual ~SessionHost() = default;

  // Called about every tenth of a second while a file is waited for (a FIFO's other end); may
  // throw services::ProgramExit to end the wait (a termination request), and the run then
  // changes no file.
  virtual void whileWaiting() {}
  // A run at a pace, whose readers follow its outputs: those written straight get each line at
  // once.
  virtual bool paced() const { return false; }

  struct Start {
    bool watching = false;  // a demo is played
    // Writes the outputs at once, if not written yet; callable once from any thread, for a
    // host that cannot unwind (a lost display). False when an output could not be written.
    std::function<bool()> writeOutputsNow;
  };
  // Makes the host that the game plays on. May throw any of the program's failures.
  virtual std::unique_ptr<services::Host> makeHost(const Start& start) = 0;
  // The recorder of a run with --record while the run goes on (its demo so far is
  // recorder->finish(false)), and nullptr when it ends.
  virtual void recording(const records::DemoRecorder* /*recorder*/) {}
  // True when the host watches a demo with the viewer (hosts/common/viewer.h): watch() then plays
  // it instead of the straight playback, and neither watchedDemoEnded nor watchedDemoAt is
  // called.
  virtual bool hasViewer() const { return false; }
  // Watches `replay` on `host` (made by makeHost) until the watching ends, and says how.
  virtual services::ExitCause watch(services::Host& /*host*/, records::Replay& /*replay*/) {
    return services::ExitCause::demoEnded;
  }
  // The run has ended as the game ends it, at the end of the watched demo or by an Escape it
  // recorded in play; the host is still there (a window can keep its last picture).
  virtual void watchedDemoEnded(services::Host& /*host*/) {}
  // Watching a demo: a game started or a tick ended; the game's number and the number of the
  // ticks ended so far (as the trace counts them), for what the host shows over the picture.
  virtual void watchedDemoAt(services::Host& /*host*/, int /*game*/, std::uint32_t /*tick*/) {}
};

// How a screenshot's bytes are made from the last picture: records::encodeScreenPng where there
// is zlib (every native build); nullptr where there is none (the web page), and --screenshot is
// then refused.
using ScreenshotEncoder = std::string (*)(const services::DisplayState& display);

// How a clip (--clip) is made from the demo: records::encodeClip where there is libwebp (every
// native build); nullptr where there is none, and --clip is then refused.
using ClipEncoder = std::string (*)(const records::Demo& demo, float timeOfDay, int scale, int pace,
                                    records::ClipRange range);

// Plays a session of `options` (parsed, its files checked distinct) and returns the exit status.
// Failures are reported on `err`, one line each. `display` is the run's screen, which keeps the
// last picture.
int playSession(const Options& options, RunFiles& files, SessionHost& host,
                services::DisplayState& display, std::ostream& err,
                ScreenshotEncoder encodeScreenshot, ClipEncoder encodeClip = nullptr);

// Reports the failure in flight on `err` ("tangleburr: ...") and returns its exit status; call it
// only from a catch handler.
int reportFailure(std::ostream& err);

}  // namespace tangleburr::app
