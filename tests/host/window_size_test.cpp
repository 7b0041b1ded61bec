#include "picture/window_size.h"

#include <gtest/gtest.h>

namespace tangleburr::hosts {
namespace {

TEST(PlaceWindow, FitsTheUsableAreaAndIsNeverSmallerThan320x240) {
  struct Case {
    const char* what;
    WindowRequest request;
    Area usable;
    Frame frame;
    Area window;
    int scale;
    bool noted;
  };
  const Case cases[] = {
      {"a scale that fits", {2, {}}, {0, 0, 1920, 1040}, {}, {640, 280, 640, 480}, 2, false},
      {"a scale too large is lowered",
       {16, {}},
       {0, 0, 1920, 1040},
       {},
       {320, 40, 1280, 960},
       4,
       true},
      {"the frame counts",
       {4, {}},
       {0, 0, 1280, 1000},
       {2, 30, 2, 2},
       {160, 154, 960, 720},
       3,
       true},
      {"a usable area off the origin (a panel on the left, a second screen)",
       {1, {}},
       {1920 + 64, 32, 1856, 1048},
       {},
       {1920 + 64 + 768, 32 + 404, 320, 240},
       1,
       false},
      {"the default: the largest that fits comfortably",
       {},
       {0, 0, 1920, 1040},
       {},
       {320, 40, 1280, 960},
       4,
       false},
      {"the default on a small screen", {}, {0, 0, 800, 600}, {}, {80, 60, 640, 480}, 2, false},
      {"the default on 1366x768 with a window manager's frame: 960x720 and its frame fit",
       {},
       {0, 0, 1366, 768},
       {1, 23, 1, 5},
       {203, 33, 960, 720},
       3,
       false},
      {"the default where panels take part of the screen: the usable area is what counts",
       {},
       {0, 32, 1920, 1048},
       {2, 30, 2, 2},
       {320, 90, 1280, 960},
       4,
       false},
      {"the default one frame short of a scale",
       {},
       {0, 0, 1280, 984},
       {0, 30, 0, 0},
       {160, 147, 960, 720},
       3,
       false},
      {"the default with just room for a scale and its frame",
       {},
       {0, 0, 1280, 990},
       {0, 30, 0, 0},
       {0, 30, 1280, 960},
       4,
       false},
      {"a remembered size",
       {{}, WindowSize{1000, 700}},
       {0, 0, 1920, 1040},
       {},
       {460, 170, 1000, 700},
       0,
       false},
      {"a remembered size too large is lowered into the usable area, keeping its shape",
       {{}, WindowSize{16000, 12000}},
       {0, 0, 1920, 1040},
       {0, 24, 0, 0},
       {283, 24, 1354, 1016},
       0,
       true},
      {"a remembered 1280x960 on a 1024x768 screen, its frame counted",
       {{}, WindowSize{1280, 960}},
       {0, 0, 1024, 768},
       {1, 20, 1, 5},
       {17, 20, 990, 743},
       0,
       true},
      {"a remembered size that fits with its frame, centred frame and all",
       {{}, WindowSize{640, 480}},
       {0, 0, 1024, 768},
       {1, 20, 1, 5},
       {192, 151, 640, 480},
       0,
       false},
      {"a remembered place where the whole window is on the screen",
       {{}, WindowSize{640, 480}, WindowPosition{10, 30}},
       {0, 0, 1024, 768},
       {1, 20, 1, 5},
       {10, 30, 640, 480},
       0,
       false},
      {"a remembered place where the frame would leave the screen: centred",
       {{}, WindowSize{640, 480}, WindowPosition{10, 10}},
       {0, 0, 1024, 768},
       {1, 20, 1, 5},
       {192, 151, 640, 480},
       0,
       false},
      {"a remembered place off every screen: centred",
       {{}, WindowSize{640, 480}, WindowPosition{3000, 100}},
       {0, 0, 1024, 768},
       {},
       {192, 144, 640, 480},
       0,
       false},
      {"a remembered size too small is raised",
       {{}, WindowSize{100, 100}},
       {0, 0, 1920, 1040},
       {},
       {800, 400, 320, 240},
       0,
       false},
      {"--scale wins over a remembered size",
       {3, WindowSize{1000, 700}},
       {0, 0, 1920, 1040},
       {},
       {480, 160, 960, 720},
       3,
       false},
      {"a screen smaller than the smallest window: at its corner",
       {2, {}},
       {10, 20, 300, 200},
       {},
       {10, 20, 320, 240},
       1,
       true},
      {"--scale 1 that does not fit is not lowered further",
       {1, {}},
       {0, 0, 300, 200},
       {},
       {0, 0, 320, 240},
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowPlacement placement = placeWindow(c.request, c.usable, c.frame);
    EXPECT_EQ(placement.window, c.window);
    EXPECT_EQ(placement.scale, c.scale);
    EXPECT_EQ(!placement.note.empty(), c.noted) << placement.note;
  }
}

TEST(PlaceWindow, TheNoteNamesTheScaleAskedAndTheScaleUsed) {
  const WindowPlacement placement = placeWindow({9, {}}, {0, 0, 1366, 728}, {});
  EXPECT_EQ(placement.note,
            "--scale 9 does not fit the 1366x728 usable area of the screen; using --scale 3");
}

}  // namespace
}  // namespace tangleburr::hosts
