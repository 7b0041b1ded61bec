// The clip decoded back with libwebp's own decoder: one frame per tick of its range, each the
// screen after that tick in the palette's exact colours, every pixel a scale x scale square, and
// frames that start on the run's pace in whole milliseconds.

#include "records/clip.h"

#include <gtest/gtest.h>
#include <webp/demux.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/output_error.h"
#include "records/replay.h"
#include "services/program_exit.h"
#include "services/services.h"

namespace tangleburr::records {
namespace {

// Every tick's screen, as RGBA pictures of scale 1, and the clip of the range.
class Recorder final : public game::GameObserver {
 public:
  explicit Recorder(ClipWriter& clip) : clip_(clip) {}
  void gameStarted(const game::GameState& state) override { clip_.gameStarted(state); }
  void tickCompleted(const game::GameState& state, const services::DisplayState& display) override {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(services::kScreenBytes * 4);
    for (const std::uint8_t index : display.screenPixels) {
      const services::Rgb6 colour = display.palette[index];
      for (const std::uint8_t part : {colour.red, colour.green, colour.blue}) {
        rgba.push_back(services::eightBitComponent(part));
      }
      rgba.push_back(255);
    }
    screens.push_back(std::move(rgba));
    clip_.tickCompleted(state, display);
  }
  std::vector<std::vector<std::uint8_t>> screens;  // [t - 1] after tick t

 private:
  ClipWriter& clip_;
};

Demo readDemo(const std::string& relative) {
  std::ifstream file(std::string(TANGLEBURR_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << file.rdbuf();
  return parseDemo(text.str(), relative);
}

struct ClipCase {
  const char* name;
  const char* demo;
  int scale;
  int pace;
  ClipRange range;
};

void PrintTo(const ClipCase& entry, std::ostream* out) { *out << entry.name; }

class ClipDecoded : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipDecoded, GivesEveryTicksScreenExactlyAtThePace) {
  const ClipCase& entry = GetParam();
  const Demo demo = readDemo(entry.demo);
  ClipWriter clip(entry.scale, entry.pace, entry.range);
  Recorder recorder(clip);
  NoMachine machine;
  DemoPlayback playback(machine, demo);
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(playback, *display);
  try {
    game::runProgram(*state, services, &recorder);
  } catch (const services::ProgramExit&) {
  }
  const auto ticks = static_cast<std::uint32_t>(recorder.screens.size());
  const std::uint32_t first = entry.range.firstTick;
  const std::uint32_t last = std::min(entry.range.lastTick, ticks);
  ASSERT_EQ(clip.frames(), last - first + 1);
  const std::string bytes = clip.finish();

  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  ASSERT_NE(decoder, nullptr);
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
  const int width = services::kScreenWidth * entry.scale;
  ASSERT_EQ(info.canvas_width, static_cast<std::uint32_t>(width));
  ASSERT_EQ(info.canvas_height, static_cast<std::uint32_t>(services::kScreenHeight * entry.scale));
  ASSERT_EQ(info.frame_count, last - first + 1);
  EXPECT_EQ(info.loop_count, 0U);

  for (std::uint32_t tick = first; tick <= last; ++tick) {
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) << tick;
    // The decoder gives each frame's end: frame k ends where frame k + 1 begins.
    const std::uint64_t frame = tick - first + 1;
    ASSERT_EQ(timestamp, static_cast<int>(frame * 1000 / static_cast<std::uint64_t>(entry.pace)))
        << "frame of tick " << tick;
    const std::vector<std::uint8_t>& screen = recorder.screens[tick - 1];
    for (int y = 0; y < services::kScreenHeight * entry.scale; ++y) {
      for (int x = 0; x < width; ++x) {
        const auto at = static_cast<std::size_t>(
            ((y / entry.scale) * services::kScreenWidth + x / entry.scale) * 4);
        const std::uint8_t* decoded = pixels + static_cast<std::size_t>((y * width + x) * 4);
        if (!std::equal(decoded, decoded + 4, screen.data() + at)) {
          FAIL() << "tick " << tick << ": pixel (" << x << ", " << y << ") differs";
        }
      }
    }
  }
  EXPECT_FALSE(WebPAnimDecoderHasMoreFrames(decoder.get()));
}

const ClipCase kClips[] = {
    {"whole_run_scale_2", "tests/cli/demos/eat_and_hit_body.demo", 2, 60, {}},
    {"second_game_scale_1_pace_35", "tests/cli/demos/second_game.demo", 1, 35, {}},
    {"range_scale_3", "tests/expected/past_100th_food.demo", 3, 60, {3640, 3670}},
};

INSTANTIATE_TEST_SUITE_P(Clips, ClipDecoded, testing::ValuesIn(kClips),
                         [](const testing::TestParamInfo<ClipCase>& param) {
                           return std::string(param.param.name);
                         });

// The clip key's clip, made from the snapshot nearest before its range, is byte for byte the one
// made from the program's start; and a pass stopped by its progress writes nothing.
TEST(ClipFromASnapshot, IsTheClipFromTheStart) {
  const Demo demo = readDemo("tests/expected/past_100th_food.demo");
  const Replay replay(demo, demo.timeOfDay);
  const auto bytesOf = [&](const ClipPass& pass) {
    std::string bytes;
    encodeClip(pass, [&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
  };
  for (const ClipRange range : {ClipRange{1, 40}, ClipRange{700, 760}, ClipRange{3700, 3900}}) {
    const auto point = replay.pointBefore(range.firstTick - 1);
    const std::string fromStart = bytesOf({demo, demo.timeOfDay, 2, 60, range});
    EXPECT_TRUE(bytesOf({demo, demo.timeOfDay, 2, 60, range, point.get()}) == fromStart)
        << "ticks " << range.firstTick << " to " << range.lastTick << " from tick "
        << point->playback.ticksEnded;
  }
  class Stopping final : public PassProgress {
   public:
    struct Stop {};
    void passing(std::uint32_t /*done*/, std::uint32_t /*total*/) override { throw Stop{}; }
  } stopping;
  std::string written;
  EXPECT_THROW(encodeClip({demo, demo.timeOfDay, 1, 60, {}, nullptr, &stopping},
                          [&written](std::string_view piece) { written.append(piece); }),
               Stopping::Stop);
  EXPECT_TRUE(written.empty());
}

// A clip whose frames outgrow what the writer keeps in memory (they wait in a temporary file)
// is whole: every frame, the last one the run's last screen.
TEST(ClipOfAWholeLongRun, IsWholeWhenItsFramesWaitInATemporaryFile) {
  const Demo demo = readDemo("tests/expected/past_100th_food.demo");
  std::string bytes;
  encodeClip({demo, demo.timeOfDay, 2, 60, {}},
             [&bytes](std::string_view piece) { bytes.append(piece); });
  ASSERT_GT(bytes.size(), std::size_t{4} << 20) << "enough for the temporary file";
  class LastScreen final : public game::GameObserver {
   public:
    void gameStarted(const game::GameState& /*state*/) override {}
    void tickCompleted(const game::GameState& /*state*/,
                       const services::DisplayState& display) override {
      ++ticks;
      last = display;
    }
    std::uint32_t ticks = 0;
    services::DisplayState last;
  };
  auto seen = std::make_unique<LastScreen>();
  playRunOn(demo, demo.timeOfDay, nullptr, 0xFFFFFFFFU, seen.get());

  WebPAnimDecoderOptions options;
  ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  ASSERT_NE(decoder, nullptr);
  WebPAnimInfo info;
  ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
  ASSERT_EQ(info.frame_count, seen->ticks);
  std::uint8_t* pixels = nullptr;
  int timestamp = 0;
  for (std::uint32_t frame = 0; frame < seen->ticks; ++frame) {
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) << frame;
  }
  const int width = services::kScreenWidth * 2;
  for (int y = 0; y < services::kScreenHeight * 2; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t index =
          seen->last
              .screenPixels[static_cast<std::size_t>((y / 2) * services::kScreenWidth + x / 2)];
      const services::Rgb6 colour = seen->last.palette[index];
      const std::uint8_t* decoded = pixels + static_cast<std::size_t>((y * width + x) * 4);
      const std::uint8_t expected[4] = {services::eightBitComponent(colour.red),
                                        services::eightBitComponent(colour.green),
                                        services::eightBitComponent(colour.blue), 255};
      if (!std::equal(expected, expected + 4, decoded)) {
        FAIL() << "the last frame's pixel (" << x << ", " << y << ") differs";
      }
    }
  }
}

TEST(ClipRefused, WhenNoTickLiesInItsRange) {
  ClipWriter clip(1, 60, {5, 9});
  EXPECT_THROW(clip.finish(), OutputError);
}

}  // namespace
}  // namespace tangleburr::records
