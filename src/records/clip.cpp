#include "records/clip.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

#include "records/demo.h"
#include "records/demo_playback.h"
#include "records/output_error.h"
#include "services/host.h"
#include "services/services.h"

namespace tangleburr::records {
namespace {

// Frame k's start in milliseconds: whole milliseconds that never drift from the run's time.
int frameStart(std::uint32_t frame, int pace) {
  return static_cast<int>(std::uint64_t{frame} * 1000U / static_cast<std::uint64_t>(pace));
}

}  // namespace

struct ClipWriter::Encoder {
  WebPAnimEncoder* animation = nullptr;
  WebPConfig config{};
  WebPPicture picture{};

  ~Encoder() {
    WebPPictureFree(&picture);
    if (animation != nullptr) {
      WebPAnimEncoderDelete(animation);
    }
  }
};

ClipWriter::ClipWriter(int scale, int pace, ClipRange range)
    : encoder_(std::make_unique<Encoder>()), scale_(scale), pace_(pace), range_(range) {
  const int width = services::kScreenWidth * scale;
  const int height = services::kScreenHeight * scale;
  WebPAnimEncoderOptions options;
  if (WebPAnimEncoderOptionsInit(&options) == 0 || WebPConfigInit(&encoder_->config) == 0 ||
      WebPPictureInit(&encoder_->picture) == 0) {
    throw OutputError("the WebP encoder does not match its header");
  }
  options.anim_params.loop_count = 0;  // over and over
  options.anim_params.bgcolor = 0xFF000000U;
  options.allow_mixed = 0;  // lossless frames only
  // No key frames after the first: each frame is only the box in which it differs from the one
  // before, and the encoder does not try each one whole as well.
  options.kmax = 0x7FFFFFFF;
  options.kmin = 0x7FFFFFFE;
  WebPConfig& config = encoder_->config;
  config.lossless = 1;
  config.exact = 1;
  // The least effort: the frames are small changes on a plain background, which even the
  // quickest lossless coding packs well.
  config.method = 0;
  config.quality = 0;
  encoder_->animation = WebPAnimEncoderNew(width, height, &options);
  encoder_->picture.width = width;
  encoder_->picture.height = height;
  encoder_->picture.use_argb = 1;
  if (encoder_->animation == nullptr || WebPValidateConfig(&config) == 0 ||
      WebPPictureAlloc(&encoder_->picture) == 0) {
    throw OutputError("the WebP encoder cannot be set up");
  }
}

ClipWriter::~ClipWriter() = default;

void ClipWriter::tickCompleted(const game::GameState& /*state*/,
                               const services::DisplayState& display) {
  ++ticks_;
  if (ticks_ < range_.firstTick || ticks_ > range_.lastTick) {
    return;
  }
  std::uint32_t colours[256];
  for (std::size_t i = 0; i < 256; ++i) {
    const services::Rgb6 colour = display.palette[i];
    colours[i] = 0xFF000000U | std::uint32_t{services::eightBitComponent(colour.red)} << 16 |
                 std::uint32_t{services::eightBitComponent(colour.green)} << 8 |
                 services::eightBitComponent(colour.blue);
  }
  WebPPicture& picture = encoder_->picture;
  const auto stride = static_cast<std::size_t>(picture.argb_stride);
  const auto scale = static_cast<std::size_t>(scale_);
  for (std::size_t y = 0; y < static_cast<std::size_t>(services::kScreenHeight); ++y) {
    std::uint32_t* row = picture.argb + y * scale * stride;
    const std::uint8_t* pixels = display.screenPixels.data() + y * services::kScreenWidth;
    for (std::size_t x = 0; x < static_cast<std::size_t>(services::kScreenWidth); ++x) {
      const std::uint32_t colour = colours[pixels[x]];
      for (std::size_t k = 0; k < scale; ++k) {
        row[x * scale + k] = colour;
      }
    }
    for (std::size_t k = 1; k < scale; ++k) {
      std::copy(row, row + services::kScreenWidth * scale, row + k * stride);
    }
  }
  if (WebPAnimEncoderAdd(encoder_->animation, &picture, frameStart(frames_, pace_),
                         &encoder_->config) == 0) {
    throw OutputError(std::string("the clip's frame could not be encoded: ") +
                      WebPAnimEncoderGetError(encoder_->animation));
  }
  ++frames_;
}

std::string ClipWriter::finish() {
  if (frames_ == 0) {
    encoder_.reset();
    throw OutputError("no tick of the run lies in the clip's range");
  }
  WebPAnimEncoder* animation = encoder_->animation;
  WebPData data;
  WebPDataInit(&data);
  if (WebPAnimEncoderAdd(animation, nullptr, frameStart(frames_, pace_), nullptr) == 0 ||
      WebPAnimEncoderAssemble(animation, &data) == 0) {
    const std::string reason = WebPAnimEncoderGetError(animation);
    encoder_.reset();
    throw OutputError("the clip could not be assembled: " + reason);
  }
  std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  encoder_.reset();
  return bytes;
}

std::string encodeClip(const Demo& demo, float timeOfDay, int scale, int pace, ClipRange range) {
  ClipWriter clip(scale, pace, range);
  NoMachine machine;
  DemoPlayback playback(machine, demo, timeOfDay);
  if (range.lastTick != ClipRange{}.lastTick) {
    playback.stopAfter(range.lastTick);
  }
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(playback, *display);
  try {
    game::runProgram(*state, services, &clip);
  } catch (const services::ProgramExit&) {
  }
  return clip.finish();
}

}  // namespace tangleburr::records
