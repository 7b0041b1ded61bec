#pragma once
// The window's picture: SDL's start-up, the window, its renderer and the texture that the sharp
// scaler fills, and when frames are shown. A frame goes out at most once per display refresh, and
// only when the game may have drawn since the last one or the window needs it.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "hosts/common/picture.h"
#include "hosts/common/settings.h"
#include "hosts/common/viewer.h"
#include "hosts/desktop/sdl_handles.h"
#include "hosts/desktop/x11_connection.h"
#include "services/host.h"

namespace tangleburr::hosts {

struct VideoSettings {
  std::optional<int> scale;  // window size as a multiple of 320x240; none: remembered or fit
  bool fullscreen = false;   // full screen; without it and a scale, as remembered
  // Gives the remembered settings, once SDL has started (so that a run without a display says
  // only that).
  std::function<RememberedWindow()> recall;
  // Runs when the display connection is lost (see DisplayLossGuard).
  std::function<bool()> onDisplayLost;
  // Gets a line for standard error (a --scale lowered to fit).
  std::function<void(const std::string&)> note;
};

class WindowVideo {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts SDL's video and opens the window showing `view`. Throws
  // services::IllegalFunctionCall, with the reason, when no display offers such a screen.
  WindowVideo(const VideoSettings& settings, services::ScreenView view);
  WindowVideo(const WindowVideo&) = delete;
  WindowVideo& operator=(const WindowVideo&) = delete;

  // The screen was set up again: shows `view` afresh.
  void show(services::ScreenView view);
  // The game may have drawn: the next refresh shows a frame if the screen changed.
  void gameMayHaveDrawn() { gameRan_ = true; }
  // The whole window is drawn again at the next refresh (it was exposed, resized and so on).
  void redrawWhole() { redrawNeeded_ = true; }
  // The renderer lost its textures: they are made again at the next frame.
  void renderTargetsLost();
  void toggleFullscreen();
  // The window's title says whether the game is paused.
  void showPaused(bool paused);
  // The window was resized (by the user or the window manager): one larger than the display is
  // brought back to the display's size.
  void resized();
  // The window's size when not in full screen, and whether it is in full screen now.
  RememberedWindow state() const;

  // Lays `overlay` (the viewer's) over the bottom of the window, on the presented picture, from
  // the next frame on; nullptr for none. Call it again whenever its pixels change.
  void setOverlay(const ViewerOverlay* overlay);
  // The window's size in the renderer's pixels, which the overlay is drawn for.
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  // A mouse position in the window's coordinates, in the renderer's pixels.
  std::pair<int, int> toOutput(int x, int y) const;

  // Shows a frame when a refresh is due and something may have changed; true when one was
  // presented, which may have read events from the display into SDL's queue.
  bool refreshIfDue();
  // When the next frame is due, if one is waited for.
  std::optional<Clock::time_point> nextFrameDue() const;

  // The descriptor of the connection to the X server, to wait on; -1 when there is none.
  int connectionDescriptor() const { return connectionDescriptor_; }

 private:
  void fitToOutput();
  void setIcon();
  bool inFullscreen() const;
  // False when nothing changed and nothing was drawn.
  bool showFrame();
  void drawOverlay();
  // Brings the texture up to date with the screen; the texture's rows that changed, if any.
  std::optional<SharpScaler::RowBand> updateTexture();

  std::optional<SdlStarted> started_;
  std::optional<DisplayLossGuard> displayLoss_;
  SdlWindow window_;
  SdlRenderer renderer_;
  SdlTexture texture_;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
  services::ScreenView view_;
  const ViewerOverlay* overlay_ = nullptr;
  SdlTexture overlayTexture_;
  int overlayTextureWidth_ = 0;
  int overlayTextureHeight_ = 0;
  bool overlayChanged_ = false;
  SharpScaler scaler_;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  PictureRect picture_{};  // where the picture lies in the window
  int factor_ = 1;         // the picture is this many times the scaler's size (see scaledSize)
  WindowSize windowedSize_{};
  bool paused_ = false;
  bool redrawNeeded_ = true;
  // The software renderer draws into the window's own surface, which keeps its pixels from one
  // present to the next: a frame then need only copy the rows that changed. Other renderers'
  // back buffers are undefined after a present, so they get the whole picture every frame.
  bool keepsBackBuffer_ = false;
  // The game may have drawn since the last frame: it runs between the calls to the host, never
  // during one, so a wait needs no more than one frame unless the window asks for one.
  bool gameRan_ = true;
  int connectionDescriptor_ = -1;
  Clock::duration refreshPeriod_ = std::chrono::milliseconds(16);
  Clock::time_point nextRefresh_{};
};

}  // namespace tangleburr::hosts
