#pragma once
// A clip: the run, or a range of its ticks, as a lossless animated WebP that plays at the run's
// pace. Every tick is one frame, the screen after that tick in the exact colours of the palette
// in force (each 6-bit component written as the screenshot writes it), every pixel a square of
// scale x scale; frame k (from 0) begins at floor(k * 1000 / pace) milliseconds, so that the
// durations, whole milliseconds, add up to the run's time to within one.
//
// The file is written a frame at a time: each frame is the box in which the screen differs from
// the one before (a pixel's box where nothing did), encoded alone with libwebp's lossless coder,
// and put in the animation's container here, so that the time grows with the frames and the
// memory does not: the frames wait in a temporary file once they outgrow a few megabytes, as the
// container's size comes first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "game/game_cycle.h"
#include "records/replay.h"

namespace tangleburr::records {

inline constexpr int kLargestClipScale = 8;

struct ClipRange {
  std::uint32_t firstTick = 1;
  std::uint32_t lastTick = 0xFFFFFFFFU;
};

struct Demo;

// Where a clip's bytes go, a piece at a time.
using ClipSink = std::function<void(std::string_view bytes)>;

// Watches a run and keeps the frames of the ticks in its range; finish() gives the file's bytes.
class ClipWriter final : public game::GameObserver {
 public:
  // `startsAfter`: the tick after which the run watched begins (a pass from a snapshot).
  // Throws OutputError when the encoder cannot be set up.
  ClipWriter(int scale, int pace, ClipRange range, std::uint32_t startsAfter = 0);
  ~ClipWriter() override;
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  void gameStarted(const game::GameState& /*state*/) override {}
  // Throws OutputError, or std::bad_alloc when the encoder runs out of memory.
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override;

  std::uint32_t frames() const { return frames_; }
  // The WebP file, to `write`; throws OutputError when it cannot be assembled (and whatever
  // `write` throws). The writer is spent.
  void finish(const ClipSink& write);
  std::string finish();

 private:
  struct Encoder;
  void keep(std::string_view bytes);
  std::unique_ptr<Encoder> encoder_;
  int scale_;
  int pace_;
  ClipRange range_;
  std::uint32_t ticks_;
  std::uint32_t frames_ = 0;
};

// A clip to make from a demo's run (played with `timeOfDay`) by a headless pass of its own that
// ends after the range's last tick.
struct ClipPass {
  const Demo& demo;
  float timeOfDay = 0;
  int scale = 1;
  int pace = 60;
  ClipRange range;
  // Where the pass begins: a point of the run before the range's first tick (a replay's
  // snapshot), or the program's start.
  const RunPoint* from = nullptr;
  // Hears how the pass goes, and may stop it by throwing (which goes on to the caller).
  PassProgress* progress = nullptr;
};

// Makes the clip, its bytes to `write`. Throws OutputError, std::bad_alloc.
void encodeClip(const ClipPass& pass, const ClipSink& write);

// How a clip is made from a demo: encodeClip, or nullptr where there is no encoder (--clip is
// then refused, and the window makes no clips).
using ClipEncoder = void (*)(const ClipPass& pass, const ClipSink& write);

// The clip encoder of this build: encodeClip where libwebp was found, nullptr where it was not
// (encodeClip is then declared but never defined).
inline ClipEncoder availableClipEncoder() {
#ifdef TANGLEBURR_HAVE_WEBP
  return encodeClip;
#else
  return nullptr;
#endif
}

}  // namespace tangleburr::records
