/*
 * Checks the message given when no display can be opened, comparing it whole, so a change of
 * wording or punctuation fails here, and then checks that odd DISPLAY values cannot break its
 * layout.
 */
#include "hosts/window/window_server_message.h"

#include <gtest/gtest.h>

namespace tangleburr::hosts {
namespace {

TEST(NoDisplayReason, SaysWhatWasMissingWhatToDoAndWhatTheSystemSaid) {
  struct Case {
    // Null and empty both count as not set, as the first two cases show.
    const char* display;
    const char* wayland;
    // When empty, the closing parenthesis about the system is left out altogether.
    const char* system;
    const char* reason;
  };
  const Case cases[] = {
      {nullptr, nullptr, "x11 not available",
       "no X11 or Wayland display was found (DISPLAY is not set): start the game from a "
       "graphical desktop session, or set DISPLAY to a running X server, as in DISPLAY=:0 (the "
       "system said: x11 not available)"},
      {"", nullptr, "",
       "no X11 or Wayland display was found (DISPLAY is not set): start the game from a "
       "graphical desktop session, or set DISPLAY to a running X server, as in DISPLAY=:0"},
      {":7", "wayland-1", "No available video device",
       "no X11 or Wayland display was found (no X server answered at DISPLAY=':7', nor a "
       "Wayland compositor at WAYLAND_DISPLAY='wayland-1'): start the game from a graphical "
       "desktop session, or set DISPLAY to a running X server, as in DISPLAY=:0 (the system "
       "said: No available video device)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noWindowServerReason(c.display, c.wayland, c.system), c.reason);
  }
}

TEST(NoDisplayReason, ShowsAStrangeDisplayOnOneLine) {
  const std::string reason = noWindowServerReason(":0\n\x1b[2J", nullptr, "error");
  EXPECT_EQ(reason.find('\n'), std::string::npos);
  EXPECT_EQ(reason.find('\x1b'), std::string::npos);
  // The newline and the escape byte each become one question mark, while the printable [2J after
  // them stays.
  EXPECT_NE(reason.find("DISPLAY=':0?\?[2J'"), std::string::npos) << reason;
  // The fixed advice takes over 100 characters, so the message stays under 250 only if this name
  // is cut short.
  const std::string longName(200, 'x');
  EXPECT_LT(noWindowServerReason(longName.c_str(), nullptr, "").size(), 250U);
}

}  // namespace
}  // namespace tangleburr::hosts
