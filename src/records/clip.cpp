#include "records/clip.h"

#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "records/demo.h"
#include "records/output_error.h"
#include "services/services.h"

namespace tangleburr::records {
namespace {

// Frame k's start in milliseconds: whole milliseconds that never drift from the run's time.
int frameStart(std::uint32_t frame, int pace) {
  return static_cast<int>(std::uint64_t{frame} * 1000U / static_cast<std::uint64_t>(pace));
}

// The frames kept in memory up to this many bytes; past it they wait in a temporary file.
constexpr std::size_t kFramesInMemory = std::size_t{4} << 20;
// The most a RIFF file can hold after its size field.
constexpr std::uint64_t kLargestRiff = 0xFFFFFFFEU;
// The container's chunks before the frames: VP8X (10 bytes) and ANIM (6), with their headers.
constexpr std::uint64_t kHeaderChunks = (8 + 10) + (8 + 6);

void putLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
  }
}

void putChunkHeader(std::string& out, const char* fourcc, std::uint64_t size) {
  out.append(fourcc, 4);
  putLittle(out, size, 4);
}

// A frame's coding failed: out of memory as such, anything else in its words.
[[noreturn]] void encodingFailed(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BAD_WRITE:  // the memory writer's only failure: more memory refused
      throw std::bad_alloc();
    case VP8_ENC_ERROR_BAD_DIMENSION:
      throw OutputError("the clip's frame could not be encoded: its size is out of range");
    default:
      throw OutputError("the clip's frame could not be encoded (libwebp error " +
                        std::to_string(static_cast<int>(error)) + ")");
  }
}

}  // namespace

struct ClipWriter::Encoder {
  WebPConfig config{};
  WebPPicture canvas{};  // the whole picture at the clip's scale, as the last frame left it
  std::vector<std::uint32_t> last;   // the last frame at scale 1
  std::vector<std::uint32_t> shown;  // this frame at scale 1
  std::string frames;                // ANMF chunks not yet in the temporary file
  std::FILE* spill = nullptr;        // the frames beyond kFramesInMemory
  bool noSpill = false;              // no temporary file could be made
  std::uint64_t framesSize = 0;      // the ANMF chunks' bytes so far

  ~Encoder() {
    WebPPictureFree(&canvas);
    if (spill != nullptr) {
      std::fclose(spill);
    }
  }
};

ClipWriter::ClipWriter(int scale, int pace, ClipRange range, std::uint32_t startsAfter)
    : encoder_(std::make_unique<Encoder>()),
      scale_(scale),
      pace_(pace),
      range_(range),
      ticks_(startsAfter) {
  if (WebPConfigInit(&encoder_->config) == 0 || WebPPictureInit(&encoder_->canvas) == 0) {
    throw OutputError("the WebP encoder does not match its header");
  }
  WebPConfig& config = encoder_->config;
  config.lossless = 1;
  config.exact = 1;
  // The least effort: the frames are small changes on a plain background, which even the
  // quickest lossless coding packs well.
  config.method = 0;
  config.quality = 0;
  WebPPicture& canvas = encoder_->canvas;
  canvas.width = services::kScreenWidth * scale;
  canvas.height = services::kScreenHeight * scale;
  canvas.use_argb = 1;
  if (WebPValidateConfig(&config) == 0) {
    throw OutputError("the WebP encoder cannot be set up");
  }
  if (WebPPictureAlloc(&canvas) == 0) {
    throw std::bad_alloc();
  }
  encoder_->last.assign(services::kScreenBytes, 0);
  encoder_->shown.assign(services::kScreenBytes, 0);
}

ClipWriter::~ClipWriter() = default;

void ClipWriter::keep(std::string_view bytes) {
  Encoder& e = *encoder_;
  e.frames.append(bytes);
  e.framesSize += bytes.size();
  if (kHeaderChunks + 4 + e.framesSize > kLargestRiff) {
    throw OutputError("the clip would be larger than a WebP file can be (4 GiB): take fewer ticks");
  }
  if (e.frames.size() < kFramesInMemory || e.noSpill) {
    return;
  }
  if (e.spill == nullptr) {
    e.spill = std::tmpfile();
    if (e.spill == nullptr) {
      e.noSpill = true;  // no temporary file to be had (a C library that wants the drive's root)
      return;            // the frames stay in memory: more memory, the same clip
    }
  }
  if (std::fwrite(e.frames.data(), 1, e.frames.size(), e.spill) != e.frames.size()) {
    throw OutputError(std::string("the clip's frames could not be kept in a temporary file: ") +
                      std::strerror(errno != 0 ? errno : EIO));
  }
  e.frames.clear();
}

void ClipWriter::tickCompleted(const game::GameState& /*state*/,
                               const services::DisplayState& display) {
  ++ticks_;
  if (ticks_ < range_.firstTick || ticks_ > range_.lastTick) {
    return;
  }
  Encoder& e = *encoder_;
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const services::Rgb6 colour = display.palette[i];
    colours[i] = 0xFF000000U | std::uint32_t{services::eightBitComponent(colour.red)} << 16 |
                 std::uint32_t{services::eightBitComponent(colour.green)} << 8 |
                 services::eightBitComponent(colour.blue);
  }
  // The box in which this frame differs from the last, at scale 1.
  constexpr int kWidth = services::kScreenWidth;
  constexpr int kHeight = services::kScreenHeight;
  int left = kWidth;
  int right = 0;
  int top = kHeight;
  int bottom = 0;
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kWidth;
    const std::uint8_t* pixels = display.screenPixels.data() + row;
    std::uint32_t* shown = e.shown.data() + row;
    const std::uint32_t* last = e.last.data() + row;
    for (int x = 0; x < kWidth; ++x) {
      shown[x] = colours[pixels[x]];
    }
    if (frames_ != 0 && std::equal(shown, shown + kWidth, last)) {
      continue;
    }
    int from = 0;
    int to = kWidth;
    if (frames_ != 0) {
      while (shown[from] == last[from]) {
        ++from;
      }
      while (shown[to - 1] == last[to - 1]) {
        --to;
      }
    }
    left = std::min(left, from);
    right = std::max(right, to);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (left >= right) {
    left = 0;  // nothing changed: a frame of one pixel, as it was, holds the tick's place
    right = 1;
    top = 0;
    bottom = 1;
  }
  std::swap(e.shown, e.last);

  // The box at the clip's scale, its corner on even pixels as the container wants it; the
  // canvas brought up to date there.
  const int scale = scale_;
  const int x0 = left * scale / 2 * 2;
  const int y0 = top * scale / 2 * 2;
  const int x1 = right * scale;
  const int y1 = bottom * scale;
  WebPPicture& canvas = e.canvas;
  const auto stride = static_cast<std::size_t>(canvas.argb_stride);
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = canvas.argb + static_cast<std::size_t>(y * scale) * stride;
    const std::uint32_t* pixels = e.last.data() + static_cast<std::size_t>(y) * kWidth;
    for (int x = left; x < right; ++x) {
      std::fill_n(row + x * scale, scale, pixels[x]);
    }
    for (int k = 1; k < scale; ++k) {
      std::copy(row + left * scale, row + right * scale,
                row + static_cast<std::size_t>(k) * stride + left * scale);
    }
  }

  WebPPicture view;
  if (WebPPictureInit(&view) == 0 ||
      WebPPictureView(&canvas, x0, y0, x1 - x0, y1 - y0, &view) == 0) {
    throw OutputError("the clip's frame could not be cut out");
  }
  WebPMemoryWriter written;
  WebPMemoryWriterInit(&written);
  view.writer = WebPMemoryWrite;
  view.custom_ptr = &written;
  const int encoded = WebPEncode(&e.config, &view);
  const WebPEncodingError error = view.error_code;
  WebPPictureFree(&view);  // a view owns nothing of the canvas
  struct Written {
    WebPMemoryWriter& writer;
    ~Written() { WebPMemoryWriterClear(&writer); }
  } clear{written};
  if (encoded == 0) {
    encodingFailed(error);
  }
  // The encoder writes a whole still file: RIFF, its size, WEBP, then the frame's VP8L chunk.
  constexpr std::size_t kFileHeader = 12;
  if (written.size <= kFileHeader + 8 || std::memcmp(written.mem + kFileHeader, "VP8L", 4) != 0) {
    throw OutputError("the clip's frame came out of the encoder in an unexpected form");
  }
  const std::size_t frameSize = written.size - kFileHeader;
  std::string chunk;
  chunk.reserve(8 + 16);
  putChunkHeader(chunk, "ANMF", 16 + frameSize);
  putLittle(chunk, static_cast<std::uint32_t>(x0 / 2), 3);
  putLittle(chunk, static_cast<std::uint32_t>(y0 / 2), 3);
  putLittle(chunk, static_cast<std::uint32_t>(x1 - x0 - 1), 3);
  putLittle(chunk, static_cast<std::uint32_t>(y1 - y0 - 1), 3);
  putLittle(chunk,
            static_cast<std::uint32_t>(frameStart(frames_ + 1, pace_) - frameStart(frames_, pace_)),
            3);
  chunk.push_back(0x02);  // no blending (the box replaces what lay there), nothing disposed
  keep(chunk);
  keep({reinterpret_cast<const char*>(written.mem) + kFileHeader, frameSize});
  ++frames_;
}

void ClipWriter::finish(const ClipSink& write) {
  const std::unique_ptr<Encoder> encoder = std::move(encoder_);
  if (frames_ == 0) {
    throw OutputError("no tick of the run lies in the clip's range");
  }
  std::string header;
  putChunkHeader(header, "RIFF", 4 + kHeaderChunks + encoder->framesSize);
  header.append("WEBP", 4);
  putChunkHeader(header, "VP8X", 10);
  putLittle(header, 0x02, 4);  // an animation, opaque
  putLittle(header, static_cast<std::uint32_t>(services::kScreenWidth * scale_ - 1), 3);
  putLittle(header, static_cast<std::uint32_t>(services::kScreenHeight * scale_ - 1), 3);
  putChunkHeader(header, "ANIM", 6);
  putLittle(header, 0xFF000000U, 4);  // a black background
  putLittle(header, 0, 2);            // over and over
  write(header);
  if (encoder->spill != nullptr) {
    std::rewind(encoder->spill);
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
      const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), encoder->spill);
      if (got == 0) {
        break;
      }
      write({buffer.data(), got});
    }
    if (std::ferror(encoder->spill) != 0) {
      throw OutputError(std::string("the clip's frames could not be read back: ") +
                        std::strerror(errno != 0 ? errno : EIO));
    }
  }
  write(encoder->frames);
}

std::string ClipWriter::finish() {
  std::string bytes;
  finish([&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void encodeClip(const ClipPass& pass, const ClipSink& write) {
  const std::uint32_t from = pass.from != nullptr ? pass.from->playback.ticksEnded : 0;
  ClipWriter clip(pass.scale, pass.pace, pass.range, from);
  playRunOn(pass.demo, pass.timeOfDay, pass.from, pass.range.lastTick, &clip, pass.progress);
  clip.finish(write);
}

}  // namespace tangleburr::records
