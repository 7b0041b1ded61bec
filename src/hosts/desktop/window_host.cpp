// The live host on SDL2: a resizable window showing the 320x200 picture at 4:3, keyboard events
// as set-1 bytes, pauses paced on the monotonic clock, standard input read without freezing the
// window, and SIGTERM/SIGHUP ending the run cleanly.

#include "hosts/desktop/window_host.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "hosts/common/picture.h"
#include "hosts/desktop/keymap.h"
#include "hosts/desktop/x11_connection.h"
#include "hosts/posix/standard_input.h"
#include "services/clock_random.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest any wait sleeps before it looks at the signal flag again.
constexpr milliseconds kLongestSleep{10};

std::atomic<int> terminationSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteTermination(int signal) { terminationSignal.store(signal); }

std::string screenError() {
  return std::string("cannot open the 320x200 256-colour screen: ") + SDL_GetError();
}

int wholeMilliseconds(Clock::duration duration) {
  return static_cast<int>(std::chrono::duration_cast<milliseconds>(duration).count());
}

class SdlHost final : public services::Host {
 public:
  explicit SdlHost(const WindowSettings& settings);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  void openScreen(services::ScreenView view) override;
  std::optional<std::uint8_t> pollKeyByte() override;
  std::uint8_t waitKeyByte() override;
  void pause(const KeyDelivery& deliver) override;
  float timeOfDay() override;
  bool standardInputRedirected() override { return standardInputRedirected_; }
  std::optional<std::uint8_t> readStandardInputByte() override;

 private:
  void checkSignals() const;
  // Waits until `until` at the latest for events, which it handles, or for `input` (a
  // descriptor, or -1) to have something to read; true in that case.
  bool waitForEvents(Clock::time_point until, int input = -1);
  void pumpEvents();
  void handleQueuedEvents();
  void handleEvent(const SDL_Event& event);
  void handleKey(const SDL_KeyboardEvent& key);
  void releaseHeldKeys();
  void send(const std::vector<std::uint8_t>& bytes);
  // Notes the moment a byte reaches the services, when TANGLEBURR_KEY_LOG names a file.
  std::uint8_t handOver(std::uint8_t byte) const;
  void toggleFullscreen();
  // Shows the screen if a refresh is due and something changed since the last frame.
  void refreshIfDue();
  void showFrame();
  void fitToOutput();
  Clock::time_point nextWake(Clock::time_point limit) const;

  WindowSettings settings_;
  bool standardInputRedirected_;
  struct sigaction previousTerm_ {};
  struct sigaction previousHup_ {};
  struct sigaction previousInt_ {};

  bool videoStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
  std::optional<services::ScreenView> view_;
  SharpScaler scaler_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  PictureRect picture_{};
  bool redrawNeeded_ = true;
  // The software renderer draws into the window's own surface, which keeps its pixels from one
  // present to the next: a frame then need only copy the rows that changed. Other renderers'
  // back buffers are undefined after a present, so they get the whole picture every frame.
  bool keepsBackBuffer_ = false;
  // The game may have drawn since the last frame: it runs between the calls to the host, never
  // during one, so a wait needs no more than one frame unless the window asks for one.
  bool gameRan_ = true;
  int xConnection_ = -1;
  Clock::duration refreshPeriod_ = milliseconds(16);
  Clock::time_point nextRefresh_{};
  std::optional<DisplayLossGuard> displayLoss_;

  Clock::duration tickPeriod_;
  std::optional<Clock::time_point> deadline_;

  std::deque<std::uint8_t> queued_;
  std::FILE* keyLog_ = nullptr;  // for measuring key latency: "<monotonic ns> <byte>" lines
  const KeyDelivery* delivery_ = nullptr;  // during a pause, while it takes bytes
  std::bitset<SDL_NUM_SCANCODES> held_;
  std::bitset<SDL_NUM_SCANCODES> swallowed_;  // keys taken by the host: their release too
};

SdlHost::SdlHost(const WindowSettings& settings)
    : settings_(settings),
      standardInputRedirected_(isRedirected(STDIN_FILENO)),
      tickPeriod_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / std::max(settings.pace, 1)))) {
  if (const char* keyLog = std::getenv("TANGLEBURR_KEY_LOG"); keyLog != nullptr && *keyLog) {
    keyLog_ = std::fopen(keyLog, "we");
  }
  terminationSignal.store(0);
  struct sigaction action {};
  action.sa_handler = noteTermination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &previousTerm_);
  sigaction(SIGHUP, &action, &previousHup_);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &previousInt_);
}

SdlHost::~SdlHost() {
  if (keyLog_ != nullptr) {
    std::fclose(keyLog_);
  }
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
  displayLoss_.reset();
  if (videoStarted_) {
    SDL_Quit();
  }
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

void SdlHost::openScreen(services::ScreenView view) {
  if (window_ != nullptr) {
    view_ = view;
    redrawNeeded_ = true;
    scaler_.invalidate();
    return;
  }
  // A user's own choice of renderer stands; otherwise the software one, which under a
  // software-only X server costs far less than OpenGL on the CPU.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // Only real displays: SDL would otherwise fall back to an invisible off-screen window. The
  // Wayland attempt is left out where no compositor can be running, to keep its complaints off
  // the terminal.
  std::string drivers = "x11";
  if (std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr) {
    drivers += ",wayland";
  }
  drivers += ",KMSDRM";
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
      SDL_SetError("no display (X11, Wayland or the console's) is available");
    }
    throw services::IllegalFunctionCall(screenError());
  }
  videoStarted_ = true;

  int scale = settings_.scale.value_or(0);
  if (scale <= 0) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
      usable = SDL_Rect{0, 0, 640, 544};
    }
    scale = defaultScale(usable.w, usable.h);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  window_ = SDL_CreateWindow("TANGLEBURR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             320 * scale, 240 * scale, flags);
  if (window_ == nullptr) {
    throw services::IllegalFunctionCall(screenError());
  }
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
  if (windowFormat == SDL_PIXELFORMAT_UNKNOWN || SDL_BITSPERPIXEL(windowFormat) < 8) {
    SDL_SetError("the display has no 8-bit-capable surface");
    throw services::IllegalFunctionCall(screenError());
  }
  if (windowFormat == SDL_PIXELFORMAT_RGB888) {
    textureFormat_ = windowFormat;  // the software renderer then copies without converting
  }
  SDL_SetWindowMinimumSize(window_, 160, 120);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);  // no vsync: the pace is the host's own
  if (renderer_ == nullptr) {
    throw services::IllegalFunctionCall(screenError());
  }
  SDL_RendererInfo info{};
  keepsBackBuffer_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name != nullptr &&
                     std::strcmp(info.name, "software") == 0;
  SDL_StopTextInput();
  for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                            SDL_TEXTINPUT, SDL_TEXTEDITING}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  SDL_DisplayMode mode{};
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  const int rate = SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  refreshPeriod_ = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / (rate >= 24 && rate <= 360 ? rate : 60)));
  displayLoss_.emplace(settings_.onDisplayLost);
  xConnection_ = displayConnection(window_);
  view_ = view;
  redrawNeeded_ = true;
  nextRefresh_ = Clock::now();
  pumpEvents();
}

void SdlHost::checkSignals() const {
  if (terminationSignal.load() != 0) {
    throw services::ProgramExit{0, services::ExitCause::terminated};
  }
}

Clock::time_point SdlHost::nextWake(Clock::time_point limit) const {
  const auto now = Clock::now();
  Clock::time_point wake = std::min(limit, now + kLongestSleep);
  if (window_ != nullptr && (gameRan_ || redrawNeeded_)) {
    wake = std::min(wake, std::max(nextRefresh_, now));
  }
  return wake;
}

void SdlHost::pumpEvents() {
  if (window_ == nullptr) {
    return;
  }
  SDL_PumpEvents();
  handleQueuedEvents();
}

void SdlHost::handleQueuedEvents() {
  // Taken without pumping again: one pump per look at the X connection is enough.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    handleEvent(event);
  }
}

bool SdlHost::waitForEvents(Clock::time_point until, int input) {
  const auto left = std::max(until - Clock::now(), Clock::duration::zero());
  if (window_ != nullptr && xConnection_ < 0) {
    // No descriptor to wait on: SDL's own wait, to the millisecond.
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, std::max(wholeMilliseconds(left), 1)) != 0) {
      handleEvent(event);
      handleQueuedEvents();
    }
    if (input < 0) {
      return false;
    }
    pollfd ready{input, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  }
  // Wake on the X connection (pumping SDL only when it has something), on the input, or at
  // `until`, whichever comes first.
  pollfd descriptors[2] = {{xConnection_, POLLIN, 0}, {input, POLLIN, 0}};
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec timeout{static_cast<time_t>(seconds.count()),
                         static_cast<long>((left - seconds) / std::chrono::nanoseconds(1))};
  const int count = ::ppoll(descriptors, 2, &timeout, nullptr);
  if (count < 0) {
    if (errno != EINTR) {
      throw services::HostFailure(std::string("cannot wait for input: ") + std::strerror(errno));
    }
    return false;
  }
  if (descriptors[0].revents != 0) {
    pumpEvents();
  }
  return descriptors[1].revents != 0;
}

void SdlHost::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      throw services::ProgramExit{0, services::ExitCause::windowClosed};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      handleKey(event.key);
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw services::ProgramExit{0, services::ExitCause::windowClosed};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          releaseHeldKeys();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          redrawNeeded_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
      }
      outputWidth_ = 0;  // the texture is made again at the next frame
      redrawNeeded_ = true;
      break;
    default:
      break;
  }
}

void SdlHost::handleKey(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) {
    return;
  }
  const auto index = static_cast<std::size_t>(scancode);
  if (key.type == SDL_KEYDOWN) {
    const bool altHeld = held_[SDL_SCANCODE_LALT] || held_[SDL_SCANCODE_RALT];
    if (scancode == SDL_SCANCODE_RETURN && altHeld && key.repeat == 0) {
      swallowed_.set(index);
      toggleFullscreen();
      return;
    }
    if (swallowed_[index]) {
      return;  // a repeat of a key the host took
    }
    const KeyMotion motion = key.repeat != 0 && held_[index] ? KeyMotion::repeat : KeyMotion::press;
    held_.set(index);
    const bool ctrlHeld = held_[SDL_SCANCODE_LCTRL] || held_[SDL_SCANCODE_RCTRL];
    send(keyEventBytes(scancode, motion, ctrlHeld));
    return;
  }
  if (swallowed_[index]) {
    swallowed_.reset(index);
    held_.reset(index);
    return;
  }
  if (!held_[index]) {
    return;  // already released when the window lost the focus
  }
  held_.reset(index);
  send(keyEventBytes(scancode, KeyMotion::release, false));
}

void SdlHost::releaseHeldKeys() {
  for (std::size_t index = 0; index < held_.size(); ++index) {
    if (held_[index] && !swallowed_[index]) {
      send(keyEventBytes(static_cast<SDL_Scancode>(index), KeyMotion::release, false));
    }
  }
  held_.reset();
  swallowed_.reset();
}

void SdlHost::send(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) {
    if (delivery_ != nullptr && queued_.empty()) {
      if (!(*delivery_)(handOver(byte))) {
        delivery_ = nullptr;  // the rest of this pause's bytes wait for the next read
      }
    } else {
      queued_.push_back(byte);
    }
  }
}

std::uint8_t SdlHost::handOver(std::uint8_t byte) const {
  if (keyLog_ != nullptr) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(keyLog_, "%lld %u\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, byte);
    std::fflush(keyLog_);
  }
  return byte;
}

void SdlHost::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                    SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  redrawNeeded_ = true;
  SDL_PumpEvents();  // the events read meanwhile are taken at the next look
}

void SdlHost::refreshIfDue() {
  if (window_ == nullptr || !view_) {
    return;
  }
  const auto now = Clock::now();
  if (now < nextRefresh_) {
    return;
  }
  // Frames are at least nine tenths of a refresh apart, so that a tick's drawing, a refresh
  // period after the last, goes out at the start of its pause without waiting for the next.
  if (!gameRan_ && !redrawNeeded_) {
    return;
  }
  gameRan_ = false;
  nextRefresh_ = now + refreshPeriod_ * 9 / 10;
  showFrame();
}

void SdlHost::fitToOutput() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
    SDL_GetWindowSize(window_, &width, &height);
  }
  if (width == outputWidth_ && height == outputHeight_ && texture_ != nullptr) {
    return;
  }
  outputWidth_ = width;
  outputHeight_ = height;
  picture_ = fitPicture(width, height);
  scaler_.resize(picture_.width, picture_.height);
  scaler_.invalidate();
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING,
                               picture_.width, picture_.height);
  if (texture_ == nullptr) {
    throw services::HostFailure(std::string("cannot show the picture: ") + SDL_GetError());
  }
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  redrawNeeded_ = true;
}

void SdlHost::showFrame() {
  fitToOutput();
  const auto band = scaler_.update(view_->pixels, paletteColours(view_->palette));
  if (!band && !redrawNeeded_) {
    return;  // nothing changed: nothing to draw
  }
  if (band) {
    const SDL_Rect rows{0, band->first, scaler_.width(), band->end - band->first};
    SDL_UpdateTexture(texture_, &rows,
                      scaler_.output() + static_cast<std::size_t>(band->first) *
                                             static_cast<std::size_t>(scaler_.width()),
                      scaler_.width() * 4);
  }
  if (redrawNeeded_ || !keepsBackBuffer_) {
    // Black around the picture where the window's shape is not 4:3.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    const SDL_Rect bars[] = {
        {0, 0, picture_.x, outputHeight_},
        {picture_.x + picture_.width, 0, outputWidth_ - picture_.x - picture_.width, outputHeight_},
        {0, 0, outputWidth_, picture_.y},
        {0, picture_.y + picture_.height, outputWidth_,
         outputHeight_ - picture_.y - picture_.height},
    };
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) {
        SDL_RenderFillRect(renderer_, &bar);
      }
    }
    const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  } else {
    // The rest of the window still shows the last frame: only the changed rows go over it.
    const SDL_Rect rows{0, band->first, picture_.width, band->end - band->first};
    const SDL_Rect target{picture_.x, picture_.y + band->first, picture_.width, rows.h};
    SDL_RenderCopy(renderer_, texture_, &rows, &target);
  }
  SDL_RenderPresent(renderer_);
  redrawNeeded_ = false;
  pumpEvents();  // presenting may have read events from the X connection into Xlib's queue
}

std::optional<std::uint8_t> SdlHost::pollKeyByte() {
  gameRan_ = true;
  checkSignals();
  if (queued_.empty()) {
    pumpEvents();
    refreshIfDue();
  }
  if (queued_.empty()) {
    return std::nullopt;
  }
  const std::uint8_t byte = queued_.front();
  queued_.pop_front();
  return handOver(byte);
}

std::uint8_t SdlHost::waitKeyByte() {
  gameRan_ = true;
  for (;;) {
    checkSignals();
    if (!queued_.empty()) {
      const std::uint8_t byte = queued_.front();
      queued_.pop_front();
      return handOver(byte);
    }
    refreshIfDue();
    waitForEvents(nextWake(Clock::time_point::max()));
  }
}

void SdlHost::pause(const KeyDelivery& deliver) {
  gameRan_ = true;
  checkSignals();
  const auto start = Clock::now();
  deadline_ = deadline_ ? *deadline_ + tickPeriod_ : start + tickPeriod_;
  if (start - *deadline_ > tickPeriod_) {
    deadline_ = start + tickPeriod_;  // far behind (a wait, a stall): start the pace afresh
  }
  struct DeliveryScope {
    const KeyDelivery*& slot;
    ~DeliveryScope() { slot = nullptr; }
  } scope{delivery_};
  delivery_ = &deliver;
  while (delivery_ != nullptr && !queued_.empty()) {
    const std::uint8_t byte = queued_.front();
    queued_.pop_front();
    if (!deliver(handOver(byte))) {
      delivery_ = nullptr;
    }
  }
  refreshIfDue();
  while (Clock::now() < *deadline_) {
    waitForEvents(nextWake(*deadline_));
    checkSignals();
    refreshIfDue();
  }
}

float SdlHost::timeOfDay() {
  if (settings_.timeOfDay) {
    return *settings_.timeOfDay;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return services::secondsSinceMidnight(services::LocalTime{
      local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)});
}

std::optional<std::uint8_t> SdlHost::readStandardInputByte() {
  gameRan_ = true;
  if (!standardInputRedirected_) {
    return std::nullopt;
  }
  for (;;) {
    checkSignals();
    refreshIfDue();
    if (waitForEvents(nextWake(Clock::time_point::max()), STDIN_FILENO)) {
      return readByte(STDIN_FILENO);
    }
  }
}

}  // namespace

std::unique_ptr<services::Host> makeWindowHost(const WindowSettings& settings) {
  return std::make_unique<SdlHost>(settings);
}

}  // namespace tangleburr::hosts
