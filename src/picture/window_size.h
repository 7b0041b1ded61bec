#pragma once
// Where the window opens and how large: never larger than the display's usable area (the
// screen less the panels) nor partly off it, and never smaller than 320x240, the size at which
// each of the picture's rows and columns still has a pixel of its own.

#include <optional>
#include <string>
#include <vector>

namespace tangleburr::hosts {

inline constexpr int kSmallestWindowWidth = 320;
inline constexpr int kSmallestWindowHeight = 240;

struct Area {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const Area&) const = default;
};

// The window manager's frame around the window's inside, where it is known.
struct Frame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct WindowSize {
  int width;
  int height;
  bool operator==(const WindowSize&) const = default;
};

// Where the window's inside is, in the desktop's coordinates.
struct WindowPosition {
  int x;
  int y;
  bool operator==(const WindowPosition&) const = default;
};

struct WindowRequest {
  std::optional<int> scale;              // --scale: 320x240 times this
  std::optional<WindowSize> remembered;  // the size the window had at the end of the last run
  std::optional<WindowPosition> position = std::nullopt;  // and where it was
};

struct WindowPlacement {
  Area window;       // the inside of the window, in the display's coordinates
  int scale;         // the scale used; 0 for a remembered size
  std::string note;  // one line for standard error when a size had to be lowered; else empty
};

// --scale wins over a remembered size, which wins over the default (the largest scale that fits
// the usable area with the frame). The whole window, its frame included, stays inside the usable
// area: a scale that does not fit is lowered to the largest that does, a remembered size that does
// not fit is lowered keeping its shape, each with a note. The window is centred in the usable area,
// or put where it was when the whole of it, frame included, lies inside the usable area of one of
// `screens` (all the screens; none: only `usable`) at its size now.
WindowPlacement placeWindow(const WindowRequest& request, const Area& usable, const Frame& frame,
                            const std::vector<Area>& screens = {});

// A size the window may take: at least 320x240.
WindowSize smallestAllowed(WindowSize size);

}  // namespace tangleburr::hosts
