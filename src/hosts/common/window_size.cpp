#include "hosts/common/window_size.h"

#include <algorithm>

#include "hosts/common/picture.h"

namespace tangleburr::hosts {

WindowSize smallestAllowed(WindowSize size) {
  return {std::max(size.width, kSmallestWindowWidth), std::max(size.height, kSmallestWindowHeight)};
}

WindowPlacement placeWindow(const WindowRequest& request, const Area& usable, const Frame& frame) {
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
    size = {std::min(request.remembered->width, roomWidth),
            std::min(request.remembered->height, roomHeight)};
  } else {
    placement.scale = std::min(defaultScale(usable.width, usable.height), largestScale);
    size = {kSmallestWindowWidth * placement.scale, kSmallestWindowHeight * placement.scale};
  }
  size = smallestAllowed(size);
  // Centred; on a screen too small even for the smallest window, at the usable area's corner.
  placement.window = Area{usable.x + frame.left + std::max(0, (roomWidth - size.width) / 2),
                          usable.y + frame.top + std::max(0, (roomHeight - size.height) / 2),
                          size.width, size.height};
  return placement;
}

}  // namespace tangleburr::hosts
