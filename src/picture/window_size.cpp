#include "picture/window_size.h"

#include <algorithm>

#include "picture/picture.h"

namespace tangleburr::hosts {

WindowSize smallestAllowed(WindowSize size) {
  return {std::max(size.width, kSmallestWindowWidth), std::max(size.height, kSmallestWindowHeight)};
}

WindowPlacement placeWindow(const WindowRequest& request, const Area& usable, const Frame& frame,
                            const std::vector<Area>& screens) {
  // The room for the window's inside once its frame is in the usable area too.
  const int roomWidth = usable.width - frame.left - frame.right;
  const int roomHeight = usable.height - frame.top - frame.bottom;
  const int largestScale =
      std::max(1, std::min(roomWidth / kSmallestWindowWidth, roomHeight / kSmallestWindowHeight));

  WindowPlacement placement{};
  WindowSize size{};
  if (request.scale) {
    placement.scale = std::max(*request.scale, 1);
    if (placement.scale > largestScale) {
      placement.note = "--scale " + std::to_string(placement.scale) + " does not fit the " +
                       std::to_string(usable.width) + "x" + std::to_string(usable.height) +
                       " usable area of the screen; using --scale " + std::to_string(largestScale);
      placement.scale = largestScale;
    }
    size = {kSmallestWindowWidth * placement.scale, kSmallestWindowHeight * placement.scale};
  } else if (request.remembered) {
    placement.scale = 0;
    size = *request.remembered;
    const long width = size.width;
    const long height = size.height;
    if (width > roomWidth || height > roomHeight) {
      // Lowered as a whole, so that its shape stays.
      if (width * roomHeight > height * roomWidth) {
        size = {roomWidth, static_cast<int>(height * roomWidth / width)};
      } else {
        size = {static_cast<int>(width * roomHeight / height), roomHeight};
      }
      size = smallestAllowed(size);
      placement.note = "the remembered window size " + std::to_string(width) + "x" +
                       std::to_string(height) + " does not fit the " +
                       std::to_string(usable.width) + "x" + std::to_string(usable.height) +
                       " usable area of the screen with its frame; using " +
                       std::to_string(size.width) + "x" + std::to_string(size.height);
    }
  } else {
    // The usable area already leaves out the panels: the largest scale that fits with the frame.
    placement.scale = largestScale;
    size = {kSmallestWindowWidth * placement.scale, kSmallestWindowHeight * placement.scale};
  }
  size = smallestAllowed(size);
  // Centred; on a screen too small even for the smallest window, at the usable area's corner.
  placement.window = Area{usable.x + frame.left + std::max(0, (roomWidth - size.width) / 2),
                          usable.y + frame.top + std::max(0, (roomHeight - size.height) / 2),
                          size.width, size.height};
  if (request.position) {
    // Where it was, if the whole window still lies on one screen.
    const Area framed{request.position->x - frame.left, request.position->y - frame.top,
                      size.width + frame.left + frame.right,
                      size.height + frame.top + frame.bottom};
    const auto holds = [&framed](const Area& screen) {
      return framed.x >= screen.x && framed.y >= screen.y &&
             framed.x + framed.width <= screen.x + screen.width &&
             framed.y + framed.height <= screen.y + screen.height;
    };
    if (screens.empty() ? holds(usable) : std::any_of(screens.begin(), screens.end(), holds)) {
      placement.window.x = request.position->x;
      placement.window.y = request.position->y;
    }
  }
  return placement;
}

}  // namespace tangleburr::hosts
