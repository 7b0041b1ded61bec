#pragma once
// The window's picture: SDL's start-up, the window, its renderer and the texture that the sharp
// scaler fills, the host's overlay drawn over that texture (never into the game's screen), and
// when frames are shown (PictureSchedule: each tick's picture as its tick ends, at most one per
// refresh at a faster pace), and only when something changed.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "hosts/window/sdl_handles.h"
#include "hosts/window/x11_connection.h"
#include "picture/calm_picture.h"
#include "picture/ghost_layer.h"
#include "picture/overlay.h"
#include "picture/picture.h"
#include "picture/picture_schedule.h"
#include "picture/window_size.h"
#include "player_files/settings.h"
#include "services/host.h"
#include "viewer/viewer.h"

namespace tangleburr::hosts {

struct VideoSettings {
  // The window's size, full screen, scaling and calm picture (picture/calm_picture.h) as
  // the command line asks, else as remembered; the pace, for when pictures are shown.
  app::PlayOptions play;
  // Gives the remembered settings, once SDL has started (so that a run without a display says
  // only that).
  std::function<RememberedWindow()> recall;
  // Runs when the display connection is lost (see ServerLossGuard).
  std::function<bool()> onServerLost;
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
  // The game may have drawn, perhaps only part of a picture.
  void gameMayHaveDrawn() { gameRan_ = true; }
  // The game's picture is complete (a tick ended, or the game waits): it is shown when due.
  void pictureComplete();
  // The ticks' pace changed.
  void setPace(int ticksPerSecond);
  // What the host shows over the picture from the next frame on.
  void setOverlay(const Overlay& overlay);
  // A raced run's ghost and split, drawn over the picture under the overlay from the next frame
  // on; the pixels `ghost.lit` points to stay as they are until it is set again.
  void setGhost(const GhostLayer& ghost);
  // The whole window is drawn again at the next refresh (it was exposed, resized and so on).
  void redrawWhole();
  // The renderer lost its textures: they are made again at the next frame.
  void renderTargetsLost();
  void toggleFullscreen();
  // The window's title says whether the game is paused.
  void showPaused(bool paused);
  // The window was resized (by the user or the window manager): one larger than the display is
  // brought back to the display's size.
  void resized();
  // The window's size and place when not in full screen, whether it is in full screen now, and
  // the scaling.
  RememberedWindow state() const;
  // The window was moved (by the user or the window manager).
  void moved();

  // Lays the viewer's band over the bottom of the window, on the presented picture and across
  // the whole width, from the next frame on; nullptr for none. Call it again whenever its pixels
  // change.
  void setViewerBand(const ViewerBand* band);
  // The window's size in the renderer's pixels, which the band is drawn for.
  int outputWidth() const { return outputWidth_; }
  int outputHeight() const { return outputHeight_; }
  // A mouse position in the window's coordinates, in the renderer's pixels.
  std::pair<int, int> toOutput(int x, int y) const;

  // Shows a frame when one is due and something changed; true when one was presented, which
  // may have read events from the display into SDL's queue.
  bool refreshIfDue();
  // The game drew and went on without ending a tick or waiting for a long while (more than a
  // few refreshes): what it drew is shown all the same.
  bool refreshIfStale();
  // When the next frame is due, if one is waited for.
  std::optional<Clock::time_point> nextFrameDue() const;
  bool frameDueBy(Clock::time_point now) const { return schedule_.dueBy(now); }
  // Each tick's picture is shown: the pace is not above the refresh.
  bool picturesEachTick() const { return schedule_.eachTick(); }

  // The descriptor of the connection to the X server, to wait on; -1 when there is none.
  int connectionDescriptor() const { return connectionDescriptor_; }

 private:
  // Where windows may go: the usable area of the first display, and of every display.
  struct Displays {
    Area usable;
    std::vector<Area> screens;
  };
  // The window as it was opened: its frame, and its size out of full screen.
  struct Placed {
    Frame frame{};
    WindowSize size{};
  };
  // The constructor's steps, in their order.
  static Displays usableDisplays();
  // Makes the window where the request and the displays put it, its frame counted, and shows it.
  Placed openWindow(const WindowRequest& request, const Displays& displays, bool fullscreen,
                    const std::function<void(const std::string&)>& note);
  // Refuses a display without an 8-bit-capable surface; picks the texture's format.
  void checkPixelFormat();
  // The window's smallest and largest sizes; full screen on a bare X server.
  void limitSize(const Area& usable, const Placed& placed, bool fullscreen);
  // The renderer, and the events that the window takes.
  void makeRenderer();
  // The refresh, the picture schedule and the display's connection.
  void startPictures(const VideoSettings& settings);

  void fitToOutput();
  void setIcon();
  bool inFullscreen() const;
  // The bounds of the display the window is on.
  SDL_Rect monitorBounds() const;
  // The largest size the window may take: the usable area less the frame, in full screen the
  // display.
  void setSizeLimit(bool fullscreen);
  // Full screen where no window manager does it: the window covers the display.
  void fillDisplay();
  // Asks for the window's inside at `position`: a window manager puts the frame's corner where
  // it is asked, so the frame is taken off, by SDL when it knows the frame, else from `frame_`.
  void moveInsideTo(WindowPosition position);
  // False when nothing changed and nothing was drawn.
  bool showFrame();
  void drawViewerBand();
  // Brings the texture up to date with the screen; the texture's rows that changed, if any.
  std::optional<SharpScaler::RowBand> updateTexture();
  // Brings `target` (the texture's pixels or the scaler's own) up to date: the screen, then the
  // overlay over it; the rows that changed, if any.
  std::optional<SharpScaler::RowBand> paint(const Colours& colours, std::uint32_t* target,
                                            std::size_t pitch);

  std::optional<SdlStarted> started_;
  std::optional<ServerLossGuard> serverLoss_;
  SdlWindow window_;
  SdlRenderer renderer_;
  SdlTexture texture_;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
  services::ScreenView view_;
  const ViewerBand* band_ = nullptr;
  SdlTexture bandTexture_;
  int bandTextureWidth_ = 0;
  int bandTextureHeight_ = 0;
  bool bandChanged_ = false;
  SharpScaler scaler_;
  CalmPicture calmPicture_;
  bool calm_ = false;  // the scaler shows the calm picture rather than the screen
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  PictureRect picture_{};  // where the picture lies in the window
  int factor_ = 1;         // the picture is this many times the scaler's size (see scaledSize)
  WindowSize windowedSize_{};
  WindowSize largestWindowed_{kSmallestWindowWidth, kSmallestWindowHeight};
  bool managed_ = true;        // a window manager looks after the window
  bool fillsDisplay_ = false;  // full screen of our own, without a window manager
  std::optional<WindowPosition> windowedPosition_;
  Frame frame_{};  // the window manager's frame around the window out of full screen
  Scaling scaling_ = Scaling::fit;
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
  PictureSchedule schedule_{refreshPeriod_, refreshPeriod_};
  Clock::time_point lastPresent_{};
  Overlay overlay_;        // to be shown
  Overlay shownOverlay_;   // in the texture now
  RowSpan overlayRows_{};  // the texture's rows that the shown overlay drew over
  GhostLayer ghost_;       // to be shown
  GhostLayer shownGhost_;  // in the texture now
  RowSpan ghostRows_{};    // the texture's rows that the shown ghost's outline drew over
  RowSpan splitRows_{};    // and its split
};

}  // namespace tangleburr::hosts
