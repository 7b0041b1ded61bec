#pragma once
// A clip: the run, or a range of its ticks, as a lossless animated WebP that plays at the run's
// pace. Every tick is one frame, the screen after that tick in the exact colours of the palette
// in force (each 6-bit component written as the screenshot writes it), every pixel a square of
// scale x scale; frame k (from 0) begins at floor(k * 1000 / pace) milliseconds, so that the
// durations, whole milliseconds, add up to the run's time to within one.

#include <cstdint>
#include <memory>
#include <string>

#include "game/game_cycle.h"

namespace tangleburr::records {

inline constexpr int kLargestClipScale = 8;

struct ClipRange {
  std::uint32_t firstTick = 1;
  std::uint32_t lastTick = 0xFFFFFFFFU;
};

struct Demo;

// Watches a run and keeps the frames of the ticks in its range; finish() gives the file's bytes.
class ClipWriter final : public game::GameObserver {
 public:
  // Throws OutputError when the encoder cannot be set up.
  ClipWriter(int scale, int pace, ClipRange range);
  ~ClipWriter() override;
  ClipWriter(const ClipWriter&) = delete;
  ClipWriter& operator=(const ClipWriter&) = delete;

  void gameStarted(const game::GameState& /*state*/) override {}
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override;

  std::uint32_t frames() const { return frames_; }
  // The WebP file; throws OutputError when it cannot be assembled. The writer is spent.
  std::string finish();

 private:
  struct Encoder;
  std::unique_ptr<Encoder> encoder_;
  int scale_;
  int pace_;
  ClipRange range_;
  std::uint32_t ticks_ = 0;
  std::uint32_t frames_ = 0;
};

// The clip of a demo's run (played with `timeOfDay`), made by a headless pass of its own that
// ends after the range's last tick. Throws OutputError.
std::string encodeClip(const Demo& demo, float timeOfDay, int scale, int pace, ClipRange range);

// How a clip is made from a demo: encodeClip, or nullptr where there is no encoder (--clip is
// then refused, and the window makes no clips).
using ClipEncoder = std::string (*)(const Demo& demo, float timeOfDay, int scale, int pace,
                                    ClipRange range);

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
