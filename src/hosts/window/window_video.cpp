#include "hosts/window/window_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/window/window_server_message.h"
#include "picture/window_icon.h"
#include "picture/window_size.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

[[noreturn]] void failToOpen() {
  throw services::IllegalFunctionCall(std::string("cannot open the 320x200 256-colour screen: ") +
                                      SDL_GetError());
}

void startSdl() {
  // A user's own choice of renderer stands; otherwise the software one, which under a
  // software-only X server costs far less than OpenGL on the CPU.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  // Only real displays: SDL would otherwise fall back to an invisible off-screen window. The
  // Wayland attempt is left out where no compositor can be running, to keep its complaints off
  // the terminal.
  // On Windows, its own driver is the one real display.
  const bool windows = std::string_view(SDL_GetPlatform()) == "Windows";
  std::string drivers = windows ? "windows" : "x11";
  if (!windows &&
      (std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr)) {
    drivers += ",wayland";
  }
  if (!windows) {
    drivers += ",KMSDRM";
  }
  // On Wayland the compositor finds the window's icon (and name) through the desktop entry the
  // application ID names; a user's own choice stands.
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", "io.github.tangleburr.Tangleburr", 0);
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && !windows) {
      const std::string reason = noWindowServerReason(
          std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), SDL_GetError());
      SDL_SetError("%s", reason.c_str());
    }
    failToOpen();
  }
}

WindowVideo::Clock::duration tickPeriod(int ticksPerSecond) {
  return std::chrono::duration_cast<WindowVideo::Clock::duration>(
      std::chrono::duration<double>(1.0 / std::max(ticksPerSecond, 1)));
}

// The game drew but neither ended a tick nor waited for this long: its picture goes out anyway.
constexpr std::chrono::milliseconds kStalePicture{100};
// How long a window manager may take to say how large its frame will be. One that follows the
// desktop's conventions answers within milliseconds, but on a busy machine it may be a second
// late, and a frame not counted can push the window off the screen.
constexpr std::chrono::milliseconds kFramePatience{1500};
// The frame counted for a window manager that does not say what its frame is.
constexpr Frame kUnknownFrame{0, 32, 0, 0};

}  // namespace

WindowVideo::WindowVideo(const VideoSettings& settings, services::ScreenView view) : view_(view) {
  startSdl();
  started_.emplace();
  const Displays displays = usableDisplays();
  // The command line wins: --scale asks for a window of that size, --fullscreen for full screen.
  const RememberedWindow remembered = settings.recall ? settings.recall() : RememberedWindow{};
  calm_ = settings.play.calm || remembered.calm;
  const bool fullscreen =
      settings.play.fullscreen || (!settings.play.scale && remembered.fullscreen.value_or(false));
  const WindowRequest request{settings.play.scale,
                              settings.play.scale ? std::nullopt : remembered.size,
                              remembered.position};
  scaling_ = settings.play.scaling.value_or(remembered.scaling.value_or(Scaling::fit));
  const Placed placed = openWindow(request, displays, fullscreen, settings.note);
  checkPixelFormat();
  limitSize(displays.usable, placed, fullscreen);
  setIcon();
  makeRenderer();
  startPictures(settings);
}

WindowVideo::Displays WindowVideo::usableDisplays() {
  // Placed in the usable area of the first display, where SDL centres a window; a remembered
  // place on any display.
  Displays displays;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    usable = SDL_Rect{0, 0, 640, 544};
  }
  displays.usable = Area{usable.x, usable.y, usable.w, usable.h};
  for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0) {
      displays.screens.push_back(Area{bounds.x, bounds.y, bounds.w, bounds.h});
    }
  }
  return displays;
}

WindowVideo::Placed WindowVideo::openWindow(const WindowRequest& request, const Displays& displays,
                                            bool fullscreen,
                                            const std::function<void(const std::string&)>& note) {
  Placed placed;
  WindowPlacement placement = placeWindow(request, displays.usable, Frame{}, displays.screens);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // A window is shown once it is where it belongs, its frame counted.
  flags |= fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_HIDDEN;
  window_.reset(SDL_CreateWindow("TANGLEBURR", placement.window.x, placement.window.y,
                                 placement.window.width, placement.window.height, flags));
  if (!window_) {
    failToOpen();
  }
  managed_ = windowManaged(window_.get());
  Frame& frame = placed.frame;
  if (!fullscreen) {
    // The window manager's frame, asked for before the window is shown: the whole window must
    // fit, and be centred as a whole.
    if (const auto extents = frameExtents(window_.get(), kFramePatience)) {
      frame = *extents;
    } else if (SDL_GetWindowBordersSize(window_.get(), &frame.top, &frame.left, &frame.bottom,
                                        &frame.right) != 0 ||
               (frame.top | frame.left | frame.bottom | frame.right) == 0) {
      // A window manager that does not say: room for a title bar all the same.
      frame = managed_ ? kUnknownFrame : Frame{};
    }
    placement = placeWindow(request, displays.usable, frame, displays.screens);
    SDL_SetWindowSize(window_.get(), placement.window.width, placement.window.height);
    frame_ = frame;
    moveInsideTo(WindowPosition{placement.window.x, placement.window.y});
    SDL_ShowWindow(window_.get());
  }
  if (!placement.note.empty() && note) {
    note(placement.note);
  }
  windowedPosition_ = WindowPosition{placement.window.x, placement.window.y};
  windowedSize_ = {placement.window.width, placement.window.height};
  placed.size = windowedSize_;
  return placed;
}

void WindowVideo::checkPixelFormat() {
  const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_.get());
  if (windowFormat == SDL_PIXELFORMAT_UNKNOWN || SDL_BITSPERPIXEL(windowFormat) < 8) {
    SDL_SetError("the display has no 8-bit-capable surface");
    failToOpen();
  }
  if (windowFormat == SDL_PIXELFORMAT_RGB888) {
    textureFormat_ = windowFormat;  // the software renderer then copies without converting
  }
}

void WindowVideo::limitSize(const Area& usable, const Placed& placed, bool fullscreen) {
  // Never so small that a row or a column of the picture is lost; never larger than the usable
  // area with the frame (in full screen, the display).
  const Frame& frame = placed.frame;
  SDL_SetWindowMinimumSize(window_.get(), kSmallestWindowWidth, kSmallestWindowHeight);
  largestWindowed_ = smallestAllowed(
      {usable.width - frame.left - frame.right, usable.height - frame.top - frame.bottom});
  setSizeLimit(fullscreen);
  if (fullscreen && !managed_) {
    // Nothing on a bare X server shows SDL's full screen: the window covers the display itself.
    SDL_SetWindowFullscreen(window_.get(), 0);
    SDL_SetWindowSize(window_.get(), placed.size.width, placed.size.height);
    fillDisplay();
  }
}

void WindowVideo::makeRenderer() {
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));  // no vsync: the host sets the pace
  if (!renderer_) {
    failToOpen();
  }
  SDL_RendererInfo info{};
  keepsBackBuffer_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.name != nullptr &&
                     std::strcmp(info.name, "software") == 0;
  SDL_StopTextInput();
  for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL,
                            SDL_TEXTINPUT, SDL_TEXTEDITING}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);  // a demo dropped on the window is watched
}

void WindowVideo::startPictures(const VideoSettings& settings) {
  SDL_DisplayMode mode{};
  const int display = std::max(SDL_GetWindowDisplayIndex(window_.get()), 0);
  const int rate = SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
  refreshPeriod_ = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / (rate >= 24 && rate <= 360 ? rate : 60)));
  schedule_ = PictureSchedule(refreshPeriod_, tickPeriod(settings.play.pace));
  schedule_.redrawWanted(Clock::now());
  serverLoss_.emplace(settings.onServerLost);
  connectionDescriptor_ = serverConnection(window_.get());
}

void WindowVideo::setIcon() {
  std::vector<std::uint32_t> pixels = windowIconPixels(kWindowIconSize);
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWindowIconSize, kWindowIconSize, 32,
                                         kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window_.get(), icon);  // copied by SDL; Wayland takes the desktop entry's
    SDL_FreeSurface(icon);
  }
}

bool WindowVideo::inFullscreen() const {
  return fillsDisplay_ || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                              SDL_WINDOW_FULLSCREEN_DESKTOP;
}

SDL_Rect WindowVideo::monitorBounds() const {
  SDL_Rect bounds{0, 0, windowedSize_.width, windowedSize_.height};
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_.get()), 0), &bounds) != 0) {
    SDL_GetWindowSize(window_.get(), &bounds.w, &bounds.h);
  }
  return bounds;
}

void WindowVideo::setSizeLimit(bool fullscreen) {
  const SDL_Rect bounds = monitorBounds();
  const WindowSize largest = fullscreen ? smallestAllowed({bounds.w, bounds.h}) : largestWindowed_;
  SDL_SetWindowMaximumSize(window_.get(), largest.width, largest.height);
}

void WindowVideo::fillDisplay() {
  const SDL_Rect bounds = monitorBounds();
  fillsDisplay_ = true;  // before the window's events say that it moved and grew
  setSizeLimit(true);
  SDL_SetWindowPosition(window_.get(), bounds.x, bounds.y);
  SDL_SetWindowSize(window_.get(), bounds.w, bounds.h);
}

void WindowVideo::moveInsideTo(WindowPosition position) {
  // SDL leaves the gravity north-west, and takes the frame off itself once it knows it.
  Frame known{};
  const bool sdlKnows = SDL_GetWindowBordersSize(window_.get(), &known.top, &known.left,
                                                 &known.bottom, &known.right) == 0 &&
                        (known.top | known.left | known.bottom | known.right) != 0;
  SDL_SetWindowPosition(window_.get(), position.x - (sdlKnows ? 0 : frame_.left),
                        position.y - (sdlKnows ? 0 : frame_.top));
}

void WindowVideo::showPaused(bool paused) {
  if (paused != paused_) {
    paused_ = paused;
    SDL_SetWindowTitle(window_.get(), paused ? "TANGLEBURR - paused, press a key" : "TANGLEBURR");
  }
}

void WindowVideo::resized() {
  redrawWhole();
  if (inFullscreen() || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MINIMIZED) != 0) {
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  int largestWidth = 0;
  int largestHeight = 0;
  SDL_GetWindowMaximumSize(window_.get(), &largestWidth, &largestHeight);
  // A window manager keeps to the limits; without one (or with one that does not), the window
  // is put back within them at once, before anything is drawn at the size asked for.
  const WindowSize allowed =
      smallestAllowed({largestWidth > 0 ? std::min(width, largestWidth) : width,
                       largestHeight > 0 ? std::min(height, largestHeight) : height});
  if (allowed.width != width || allowed.height != height) {
    SDL_SetWindowSize(window_.get(), allowed.width, allowed.height);
  }
  windowedSize_ = allowed;
}

RememberedWindow WindowVideo::state() const {
  return {windowedSize_, inFullscreen(), windowedPosition_, scaling_, std::nullopt};
}

void WindowVideo::moved() {
  if (inFullscreen() || (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_MINIMIZED) != 0) {
    return;
  }
  WindowPosition position{};
  SDL_GetWindowPosition(window_.get(), &position.x, &position.y);
  windowedPosition_ = position;
}

void WindowVideo::show(services::ScreenView view) {
  view_ = view;
  calmPicture_.reset();
  redrawWhole();
  scaler_.invalidate();
}

void WindowVideo::renderTargetsLost() {
  texture_.reset();
  bandTexture_.reset();
  outputWidth_ = 0;  // the texture is made again at the next frame
  redrawWhole();
}

void WindowVideo::redrawWhole() {
  redrawNeeded_ = true;
  schedule_.redrawWanted(Clock::now());
}

void WindowVideo::pictureComplete() {
  gameRan_ = true;
  schedule_.tickEnded(Clock::now());
}

void WindowVideo::setPace(int ticksPerSecond) { schedule_.setTick(tickPeriod(ticksPerSecond)); }

void WindowVideo::setOverlay(const Overlay& overlay) {
  if (overlay == overlay_) {
    return;
  }
  overlay_ = overlay;
  schedule_.redrawWanted(Clock::now());
}

void WindowVideo::setGhost(const GhostLayer& ghost) {
  if (ghost == ghost_) {
    return;
  }
  // A new tick's ghost goes out with the tick's picture; one that comes or goes, or a new
  // split, between ticks goes out by itself.
  const bool between =
      (ghost.lit == nullptr) != (ghost_.lit == nullptr) || ghost.split != ghost_.split;
  ghost_ = ghost;
  if (between) {
    schedule_.redrawWanted(Clock::now());
  }
}

void WindowVideo::toggleFullscreen() {
  if (fillsDisplay_) {
    fillsDisplay_ = false;
    setSizeLimit(false);
    SDL_SetWindowSize(window_.get(), windowedSize_.width, windowedSize_.height);
    if (windowedPosition_) {
      SDL_SetWindowPosition(window_.get(), windowedPosition_->x, windowedPosition_->y);
    }
  } else if (!managed_) {
    fillDisplay();
  } else if (inFullscreen()) {
    SDL_SetWindowFullscreen(window_.get(), 0);
    setSizeLimit(false);
    // Back to the size and the place it had, in so many words: SDL's own idea of the size may
    // be the full screen's at this point, and it moves the window back by the frame it knows
    // last, which is none once the window manager has taken the frame off for full screen
    // (the window would come back lower and to the right by its frame).
    SDL_SetWindowSize(window_.get(), windowedSize_.width, windowedSize_.height);
    if (windowedPosition_) {
      moveInsideTo(*windowedPosition_);
    }
  } else {
    setSizeLimit(true);
    SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  redrawWhole();
  SDL_PumpEvents();  // the events read meanwhile are taken at the next look
}

std::optional<WindowVideo::Clock::time_point> WindowVideo::nextFrameDue() const {
  return schedule_.due();
}

bool WindowVideo::refreshIfDue() {
  const auto now = Clock::now();
  if (!schedule_.dueBy(now)) {
    return false;
  }
  schedule_.presented(now);
  gameRan_ = false;
  if (!showFrame()) {
    return false;
  }
  lastPresent_ = now;
  return true;
}

bool WindowVideo::refreshIfStale() {
  const auto now = Clock::now();
  if (!gameRan_ || now - lastPresent_ < kStalePicture) {
    return false;
  }
  schedule_.redrawWanted(now);
  return refreshIfDue();
}

void WindowVideo::fitToOutput() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) {
    SDL_GetWindowSize(window_.get(), &width, &height);
  }
  if (width == outputWidth_ && height == outputHeight_ && texture_) {
    return;
  }
  outputWidth_ = width;
  outputHeight_ = height;
  picture_ = placePicture(scaling_, width, height);
  const ScaledSize scaled = scaledSize(picture_.width, picture_.height, scaling_);
  factor_ = scaled.factor;
  // A stretched picture is exactly `factor_` times the scaled one, centred where it was.
  picture_.x += (picture_.width - scaled.width * factor_) / 2;
  picture_.y += (picture_.height - scaled.height * factor_) / 2;
  picture_.width = scaled.width * factor_;
  picture_.height = scaled.height * factor_;
  texture_.reset();   // before the scaler grows, so that the two are never both held
  overlayRows_ = {};  // every row is written afresh, and the overlay over them
  shownOverlay_ = {};
  ghostRows_ = {};
  splitRows_ = {};
  shownGhost_ = {};
  // The software renderer keeps a texture's pixels in memory of ours: the scaler writes straight
  // into them, and needs no output of its own.
  scaler_.resize(scaled.width, scaled.height, !keepsBackBuffer_);
  scaler_.invalidate();
  texture_.reset(SDL_CreateTexture(renderer_.get(), textureFormat_, SDL_TEXTUREACCESS_STREAMING,
                                   scaled.width, scaled.height));
  if (!texture_) {
    throw services::HostFailure(std::string("cannot show the picture: ") + SDL_GetError());
  }
  SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
  redrawNeeded_ = true;
}

std::optional<SharpScaler::RowBand> WindowVideo::paint(const Colours& colours,
                                                       std::uint32_t* target, std::size_t pitch) {
  const std::uint8_t* pixels =
      calm_ ? calmPicture_.update(view_.pixels, view_.palette) : view_.pixels;
  const auto band = scaler_.update(pixels, colours, target, pitch);
  // Three pieces lie over the screen's rows, in this order: the ghost's outline, its split and
  // the overlay. One is drawn again when it changed or when rows under it were written afresh
  // (by the scaler, or to take another piece away); its old rows are then written again first,
  // so that none is drawn over itself. The ghost changes with every tick; the others seldom,
  // and far from it, so they mostly stay.
  const bool ghostChanged = ghost_.lit != shownGhost_.lit || ghost_.points != shownGhost_.points ||
                            ghost_.count != shownGhost_.count ||
                            ghost_.version != shownGhost_.version;
  struct Piece {
    bool redraw;
    RowSpan& rows;
  } pieces[] = {{ghostChanged, ghostRows_},
                {ghost_.split != shownGhost_.split, splitRows_},
                {!(overlay_ == shownOverlay_), overlayRows_}};
  std::vector<RowSpan> fresh;
  if (band) {
    fresh.push_back({band->first, band->end});
  }
  const auto meets = [&](RowSpan rows) {
    return !rows.empty() && std::any_of(fresh.begin(), fresh.end(), [&](RowSpan other) {
      return rows.first < other.end && other.first < rows.end;
    });
  };
  for (bool more = true; more;) {
    more = false;
    for (Piece& piece : pieces) {
      if (!piece.redraw && meets(piece.rows)) {
        piece.redraw = true;
      }
      if (piece.redraw && !piece.rows.empty() &&
          std::find(fresh.begin(), fresh.end(), piece.rows) == fresh.end()) {
        fresh.push_back(piece.rows);  // written again below: what lies over it goes too
        more = true;
      }
    }
  }
  if (std::none_of(std::begin(pieces), std::end(pieces),
                   [](const Piece& piece) { return piece.redraw; })) {
    return band;  // nothing over the picture changed, and the scaler wrote none of its rows
  }
  RowSpan changed;
  for (const Piece& piece : pieces) {
    if (piece.redraw) {
      scaler_.rewriteRows(piece.rows.first, piece.rows.end, target, pitch);
      changed = unite(changed, piece.rows);
    }
  }
  const OverlayCanvas canvas{target, pitch, scaler_.width(), scaler_.height()};
  if (pieces[0].redraw) {
    ghostRows_ = drawGhostOutline(ghost_, canvas);
    const auto crosses = [&](const Piece& piece) {
      return !piece.redraw && !piece.rows.empty() && piece.rows.first < ghostRows_.end &&
             ghostRows_.first < piece.rows.end;
    };
    if (crosses(pieces[1]) || crosses(pieces[2])) {
      // The ghost came under a piece left as it was: all three again, in their order.
      const RowSpan all = unite(ghostRows_, unite(splitRows_, overlayRows_));
      scaler_.rewriteRows(all.first, all.end, target, pitch);
      changed = unite(changed, all);
      ghostRows_ = drawGhostOutline(ghost_, canvas);
      pieces[1].redraw = true;
      pieces[2].redraw = true;
    }
  }
  if (pieces[1].redraw) {
    splitRows_ = drawRaceSplit(ghost_.split, canvas);
  }
  if (pieces[2].redraw) {
    overlayRows_ = drawOverlay(overlay_, canvas);
  }
  shownGhost_ = ghost_;
  shownOverlay_ = overlay_;
  changed = unite(changed, unite(ghostRows_, unite(splitRows_, overlayRows_)));
  if (band) {
    changed = unite(changed, RowSpan{band->first, band->end});
  }
  if (changed.empty()) {
    return std::nullopt;
  }
  return SharpScaler::RowBand{changed.first, changed.end};
}

std::optional<SharpScaler::RowBand> WindowVideo::updateTexture() {
  const Colours colours = paletteColours(view_.palette);
  SDL_Texture* texture = texture_.get();
  if (keepsBackBuffer_) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
      throw services::HostFailure(std::string("cannot show the picture: ") + SDL_GetError());
    }
    const auto band =
        paint(colours, static_cast<std::uint32_t*>(pixels), static_cast<std::size_t>(pitch) / 4);
    SDL_UnlockTexture(texture);
    return band;
  }
  const auto band = paint(colours, scaler_.output(), static_cast<std::size_t>(scaler_.width()));
  if (band) {
    const SDL_Rect rows{0, band->first, scaler_.width(), band->end - band->first};
    SDL_UpdateTexture(texture, &rows,
                      scaler_.output() + static_cast<std::size_t>(band->first) *
                                             static_cast<std::size_t>(scaler_.width()),
                      scaler_.width() * 4);
  }
  return band;
}

void WindowVideo::setViewerBand(const ViewerBand* band) {
  if ((band == nullptr) != (band_ == nullptr)) {
    // The mouse counts only while the band is there: a click or a drag on its timeline.
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_EventState(type, band == nullptr ? SDL_IGNORE : SDL_ENABLE);
    }
  }
  band_ = band;
  bandChanged_ = true;
  redrawWhole();
}

std::pair<int, int> WindowVideo::toOutput(int x, int y) const {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_.get(), &width, &height);
  if (width <= 0 || height <= 0) {
    return {x, y};
  }
  return {x * outputWidth_ / width, y * outputHeight_ / height};
}

void WindowVideo::drawViewerBand() {
  if (band_ == nullptr || band_->width <= 0 || band_->height <= 0) {
    return;
  }
  if (!bandTexture_ || bandTextureWidth_ != band_->width || bandTextureHeight_ != band_->height) {
    bandTexture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, band_->width, band_->height));
    if (!bandTexture_) {
      return;  // the picture goes on without the band
    }
    SDL_SetTextureBlendMode(bandTexture_.get(), SDL_BLENDMODE_BLEND);
    bandTextureWidth_ = band_->width;
    bandTextureHeight_ = band_->height;
    bandChanged_ = true;
  }
  if (bandChanged_) {
    SDL_UpdateTexture(bandTexture_.get(), nullptr, band_->pixels.data(), band_->width * 4);
    bandChanged_ = false;
  }
  const SDL_Rect target{0, outputHeight_ - band_->height, band_->width, band_->height};
  SDL_RenderCopy(renderer_.get(), bandTexture_.get(), nullptr, &target);
}

bool WindowVideo::showFrame() {
  fitToOutput();
  const auto band = updateTexture();
  if (!band && !redrawNeeded_) {
    return false;  // nothing changed: nothing to draw
  }
  SDL_Renderer* renderer = renderer_.get();
  SDL_Texture* texture = texture_.get();
  if (redrawNeeded_ || !keepsBackBuffer_ || band_ != nullptr) {
    // Black around the picture where the window's shape is not 4:3.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    const SDL_Rect bars[] = {
        {0, 0, picture_.x, outputHeight_},
        {picture_.x + picture_.width, 0, outputWidth_ - picture_.x - picture_.width, outputHeight_},
        {0, 0, outputWidth_, picture_.y},
        {0, picture_.y + picture_.height, outputWidth_,
         outputHeight_ - picture_.y - picture_.height},
    };
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) {
        SDL_RenderFillRect(renderer, &bar);
      }
    }
    const SDL_Rect target{picture_.x, picture_.y, picture_.width, picture_.height};
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    drawViewerBand();
  } else {
    // The rest of the window still shows the last frame: only the changed rows go over it,
    // stretched by the whole factor like the rest.
    const SDL_Rect rows{0, band->first, scaler_.width(), band->end - band->first};
    const SDL_Rect target{picture_.x, picture_.y + band->first * factor_, picture_.width,
                          rows.h * factor_};
    SDL_RenderCopy(renderer, texture, &rows, &target);
  }
  SDL_RenderPresent(renderer);
  redrawNeeded_ = false;
  return true;
}

}  // namespace tangleburr::hosts
