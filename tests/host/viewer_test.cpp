// The viewer that every host shares: its keys read from set-1 bytes, its commands on a replay of
// a two-game demo (steps, jumps, the start and end, the games, the speeds, playing at the pace),
// and its band (the status line, where the timeline's bar lies and what a click there seeks).

#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "records/demo.h"

namespace tangleburr::hosts {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Command = ViewerCommand;

std::vector<Command> commandsOf(const Bytes& bytes) {
  ViewerKeys keys;
  std::vector<Command> commands;
  for (const std::uint8_t byte : bytes) {
    if (const auto command = keys.feed(byte)) {
      commands.push_back(*command);
    }
  }
  return commands;
}

TEST(ViewerKeys, ReadTheKeysWithShiftAndCtrlFromSetOneBytes) {
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<Command> commands;
  } cases[] = {
      {"Space, pressed, repeated, released",
       {57, 57, 185},
       {Command::togglePause, Command::togglePause}},
      {"Pause, six bytes at once", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {Command::togglePause}},
      {"Left and Right",
       {0xE0, 75, 0xE0, 203, 0xE0, 77},
       {Command::stepBack, Command::stepForward}},
      {"keypad 4 and 6, comma and period",
       {75, 77, 51, 52},
       {Command::stepBack, Command::stepForward, Command::stepBack, Command::stepForward}},
      {"Shift+Right, then Right after Shift's release",
       {42, 0xE0, 77, 170, 0xE0, 77},
       {Command::jumpForward, Command::stepForward}},
      {"right Ctrl+Left", {0xE0, 29, 0xE0, 75, 0xE0, 157}, {Command::jumpBackLong}},
      {"Ctrl+Shift+Right: Ctrl wins", {29, 54, 0xE0, 77}, {Command::jumpForwardLong}},
      {"Up, Down", {0xE0, 72, 0xE0, 80}, {Command::faster, Command::slower}},
      {"Home, End, Page Up, Page Down",
       {0xE0, 71, 0xE0, 79, 0xE0, 73, 0xE0, 81},
       {Command::toStart, Command::toEnd, Command::previousGame, Command::nextGame}},
      {"F1, H", {59, 35}, {Command::toggleHelp, Command::toggleHelp}},
      // Print Screen's fake shift (E0 2A) is no Shift: the arrow after it steps.
      {"Print Screen, then Right",
       {0xE0, 42, 0xE0, 55, 0xE0, 77},
       {Command::screenshot, Command::stepForward}},
      {"F12, C, Escape",
       {88, 46, 1},
       {Command::screenshot, Command::saveClip, Command::stopWatching}},
      {"keypad * (55 without the prefix) and letters", {55, 30, 31}, {}},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(commandsOf(entry.bytes), entry.commands) << entry.what;
  }
}

records::Demo cliDemo(const std::string& name) {
  std::ifstream file(std::string(TANGLEBURR_SOURCE_DIR) + "/tests/cli/demos/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return records::parseDemo(text.str(), name);
}

records::Demo secondGame() { return cliDemo("second_game.demo"); }

// second_game.demo: game 1 is ticks 1 to 140 (into the wall), game 2 ticks 141 and 142.
class ViewerOnTwoGames : public testing::Test {
 protected:
  records::Demo demo = secondGame();
  records::Replay replay{demo, demo.timeOfDay};
  Viewer viewer{replay, 60};
};

TEST_F(ViewerOnTwoGames, StartsAtTheStartPlayingAndPlaysAtThePaceAndSpeed) {
  ASSERT_EQ(replay.timeline().length, 142U);
  viewer.seek(0);
  EXPECT_TRUE(viewer.playing());
  EXPECT_EQ(viewer.tick(), 0U);
  EXPECT_NEAR(*viewer.millisecondsToNextTick(), 1000.0 / 60, 1e-9);
  EXPECT_TRUE(viewer.advance(1000));
  EXPECT_EQ(viewer.tick(), 60U);
  EXPECT_FALSE(viewer.advance(10)) << "not a whole tick yet";
  EXPECT_TRUE(viewer.advance(7));
  EXPECT_EQ(viewer.tick(), 61U);
  viewer.apply(Command::faster);
  EXPECT_EQ(viewer.speed(), 2);
  viewer.advance(500);
  EXPECT_EQ(viewer.tick(), 121U);
  viewer.apply(Command::slower);
  viewer.apply(Command::slower);
  viewer.apply(Command::slower);
  EXPECT_EQ(viewer.speed(), 0.25);
  viewer.advance(1000);
  EXPECT_EQ(viewer.tick(), 136U);
  // At the end the playing stops there, and playing again starts from the start.
  viewer.setSpeed(16);
  viewer.advance(1000);
  EXPECT_TRUE(viewer.ended());
  viewer.advance(1);
  EXPECT_FALSE(viewer.playing());
  EXPECT_EQ(viewer.statusLine().substr(0, 5), "END  ");
  viewer.apply(Command::togglePause);
  EXPECT_TRUE(viewer.playing());
  EXPECT_EQ(viewer.tick(), 0U);
  viewer.setSpeed(0);
  EXPECT_EQ(*viewer.millisecondsToNextTick(), 0);
  viewer.advance(0);
  EXPECT_TRUE(viewer.ended()) << "as fast as possible: up to the end at once";
}

// The run ends in play (its demo's end), so its end shows what its last tick left: a step back
// from the end goes to the tick before, where the picture changes.
TEST_F(ViewerOnTwoGames, StepsJumpsAndGamesLandWhereTheySay) {
  viewer.seek(70);
  const struct {
    Command command;
    std::uint32_t tick;
    bool ended;
  } steps[] = {
      {Command::stepForward, 71, false},   {Command::stepBack, 70, false},
      {Command::jumpForward, 130, false},  {Command::jumpForward, 142, false},
      {Command::stepBack, 141, false},     {Command::stepForward, 142, false},
      {Command::stepForward, 142, false},  {Command::jumpBackLong, 0, false},
      {Command::stepBack, 0, false},       {Command::nextGame, 1, false},
      {Command::nextGame, 141, false},     {Command::nextGame, 142, false},
      {Command::previousGame, 141, false}, {Command::previousGame, 1, false},
      {Command::previousGame, 0, false},   {Command::toEnd, 142, false},
      {Command::jumpBack, 82, false},      {Command::previousGame, 1, false},
      {Command::toStart, 0, false},        {Command::jumpForwardLong, 142, false},
  };
  for (const auto& step : steps) {
    viewer.apply(step.command);
    EXPECT_EQ(viewer.tick(), step.tick) << static_cast<int>(step.command);
    EXPECT_EQ(viewer.ended(), step.ended) << static_cast<int>(step.command);
  }
  EXPECT_FALSE(viewer.playing()) << "a step pauses";
}

// Commands queued behind one another (a key held, steps pressed during a long seek) make one
// seek: the replay stays where it is until the viewer settles, and then lands once.
TEST_F(ViewerOnTwoGames, QueuedStepsMakeOneSeek) {
  viewer.seek(130);
  EXPECT_TRUE(viewer.settle());
  ASSERT_EQ(replay.tick(), 130U);
  for (int i = 0; i < 100; ++i) {
    viewer.apply(Command::stepBack);
  }
  viewer.apply(Command::jumpForward);
  EXPECT_EQ(viewer.tick(), 90U) << "where the commands lead";
  EXPECT_EQ(replay.tick(), 130U) << "no seek yet";
  EXPECT_TRUE(viewer.settle());
  EXPECT_EQ(replay.tick(), 90U);
  EXPECT_FALSE(viewer.settle()) << "already there";
  viewer.apply(Command::toEnd);
  EXPECT_EQ(viewer.tick(), 142U) << "the last tick";
  EXPECT_EQ(replay.tick(), 90U);
  EXPECT_TRUE(viewer.advance(0)) << "settled there: the picture changed";
  EXPECT_EQ(replay.tick(), 142U);
  EXPECT_FALSE(replay.ended());
}

bool sameScreen(const services::DisplayState& a, const services::DisplayState& b) {
  return a.screenMode == b.screenMode && a.screenPixels == b.screenPixels &&
         std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(),
                    [](services::Rgb6 x, services::Rgb6 y) {
                      return x.red == y.red && x.green == y.green && x.blue == y.blue;
                    });
}

// The picture always belongs to the tick shown: Home shows tick 0, the screen that the demo
// cut with end 1 leaves (not a screen that the run never rests in); a seek past the last tick
// lands on the last. Only playing on reaches the run's end (the game over shown, its wait
// passed), which a seek onward leaves as it is and a step back leaves for the last tick.
// game_over_escape_wait.demo: one game of 140 ticks, then the run ends in the wait after it.
TEST(Viewer, HomeShowsTickZeroAndTheEndIsTheLastTickUnlessPlayedOn) {
  const records::Demo demo = cliDemo("game_over_escape_wait.demo");
  records::Replay replay(demo, demo.timeOfDay);
  ASSERT_EQ(replay.timeline().length, 140U);
  Viewer viewer(replay, 60);
  records::Demo cut = demo;
  std::erase_if(cut.events, [](const records::DemoEvent& event) { return event.tick > 1; });
  cut.endTick = 1;
  records::Replay tickZero(cut, cut.timeOfDay);
  records::Replay last(demo, demo.timeOfDay);
  last.seek(140);
  records::Replay runEnd(demo, demo.timeOfDay);
  ASSERT_FALSE(sameScreen(last.display(), runEnd.display()))
      << "the run goes on after its last tick: the game over is shown";

  viewer.seek(90);
  viewer.settle();
  viewer.pause();
  viewer.apply(Command::toStart);
  viewer.settle();
  EXPECT_EQ(viewer.tick(), 0U);
  EXPECT_FALSE(viewer.ended());
  EXPECT_TRUE(sameScreen(replay.display(), tickZero.display()));
  EXPECT_EQ(viewer.statusLine(), "PAUSE x1  tick 0/140  0:00.00/0:02.33");
  viewer.apply(Command::stepForward);
  viewer.settle();
  EXPECT_EQ(replay.tickLine().substr(0, 7), "tick 1 ");

  for (const std::uint32_t past : {143U, 1000U, 4294967295U}) {
    viewer.seek(past);
    viewer.settle();
    EXPECT_EQ(viewer.tick(), 140U) << past;
    EXPECT_FALSE(viewer.ended()) << past;
    EXPECT_TRUE(sameScreen(replay.display(), last.display())) << past;
  }
  viewer.apply(Command::toEnd);
  viewer.settle();
  EXPECT_TRUE(sameScreen(replay.display(), last.display()));
  viewer.play();
  viewer.advance(1000);
  EXPECT_TRUE(viewer.ended());
  EXPECT_EQ(viewer.statusLine().substr(0, 5), "END  ");
  EXPECT_TRUE(sameScreen(replay.display(), runEnd.display()));
  for (const Command onward : {Command::stepForward, Command::toEnd, Command::jumpForward}) {
    viewer.apply(onward);
    viewer.settle();
    EXPECT_TRUE(viewer.ended()) << static_cast<int>(onward);
  }
  viewer.seek(5000);
  viewer.settle();
  EXPECT_TRUE(viewer.ended());
  viewer.apply(Command::stepBack);
  viewer.settle();
  EXPECT_EQ(viewer.tick(), 140U);
  EXPECT_FALSE(viewer.ended());
  EXPECT_TRUE(sameScreen(replay.display(), last.display()));
}

TEST_F(ViewerOnTwoGames, StatusLineAndTimelineShowAndSeek) {
  viewer.seek(60);
  viewer.pause();
  EXPECT_TRUE(viewer.settle());
  EXPECT_EQ(viewer.statusLine(), "PAUSE x1  tick 60/142  0:01.00/0:02.36  game 1/2  score 0");
  ViewerBand band;
  drawViewerBand(viewer, 640, band);
  EXPECT_EQ(band.width, 640);
  ASSERT_EQ(band.pixels.size(), static_cast<std::size_t>(640 * band.height));
  EXPECT_EQ(band.barLeft, 8);
  EXPECT_EQ(band.barRight, 632);
  EXPECT_EQ(timelineTick(band, 142, band.barLeft, band.barTop, false), 0U);
  EXPECT_EQ(timelineTick(band, 142, band.barRight - 1, band.barTop, false), 142U);
  EXPECT_EQ(timelineTick(band, 142, 320, band.barBottom - 1, false), 71U);
  EXPECT_FALSE(timelineTick(band, 142, 320, 0, false).has_value()) << "off the bar";
  EXPECT_EQ(timelineTick(band, 142, 10000, 0, true), 142U) << "a drag past the end";
  // The position's marker lies at tick 60's place; above the bar, the picture shows through
  // nowhere in the band (it is shaded).
  const int at = band.barLeft + static_cast<int>(60.0 / 142 * 624 + 0.5);
  const auto pixel = [&](int x, int y) {
    return band.pixels[static_cast<std::size_t>(y * band.width + x)];
  };
  EXPECT_EQ(pixel(at, band.barTop + 5), 0xFFFFD040U);
  EXPECT_NE(pixel(2, 1) >> 24, 0U);

  const int bandHeight = band.height;
  viewer.apply(Command::toggleHelp);
  drawViewerBand(viewer, 1280, band);
  EXPECT_EQ(band.height, static_cast<int>(viewerHelpLines().size() + 3) * 20 + 12 + 2 * bandHeight)
      << "twice the size from 960 pixels on, the help on top, how the run was played below it";
}

// Playing across the waits, the viewer holds their screens (the title before game 1; the
// game-over line and game 2's title between 140 and 141), shorter at a higher speed, none at the
// fastest; the position and the status stay at the tick before the waits; a pause keeps the
// hold, a step ends it.
TEST_F(ViewerOnTwoGames, HoldsTheWaitsScreensWhilePlayingAcrossThem) {
  using Wait = records::Replay::WaitScreen::Wait;
  constexpr double kTick = 1000.0 / 60;
  const auto titleShown = [&] {
    const auto& pixels = viewer.screen().screenPixels;
    return std::all_of(pixels.begin(), pixels.end(),
                       [](std::uint8_t p) { return p == 0 || p == 5; }) &&
           std::count(pixels.begin(), pixels.end(), 5) > 100;
  };
  viewer.holdWaits(true);
  viewer.seek(0);
  EXPECT_FALSE(viewer.holding());
  EXPECT_TRUE(viewer.advance(kTick));
  ASSERT_TRUE(viewer.holding()) << "the first title";
  EXPECT_EQ(viewer.tick(), 0U);
  EXPECT_TRUE(titleShown());
  EXPECT_NEAR(*viewer.millisecondsToNextTick(), Viewer::kTitleHeld, 1e-6);
  viewer.advance(Viewer::kTitleHeld - 1);
  EXPECT_TRUE(viewer.holding());
  viewer.advance(2);
  EXPECT_FALSE(viewer.holding());
  EXPECT_EQ(viewer.tick(), 1U);
  EXPECT_EQ(&viewer.screen(), &replay.display());

  viewer.seek(139);
  viewer.advance(kTick);
  EXPECT_EQ(viewer.tick(), 140U) << "the death tick is shown first, for a tick";
  EXPECT_FALSE(viewer.holding());
  viewer.advance(kTick);
  ASSERT_TRUE(viewer.holding());
  ASSERT_EQ(replay.waitScreens().size(), 2U);
  EXPECT_EQ(replay.waitScreens()[0].wait, Wait::gameOver);
  EXPECT_EQ(&viewer.screen(), &replay.waitScreens()[0].screen);
  EXPECT_EQ(viewer.tick(), 140U);
  EXPECT_EQ(viewer.statusLine(), "PLAY  x1  tick 140/142  0:02.33/0:02.36  game 1/2  score 0");
  viewer.pause();
  viewer.advance(10 * Viewer::kGameOverHeld);
  EXPECT_TRUE(viewer.holding()) << "paused, the hold waits too";
  viewer.play();
  viewer.setSpeed(2);
  viewer.advance(Viewer::kGameOverHeld / 2 + 1);
  ASSERT_TRUE(viewer.holding());
  EXPECT_EQ(&viewer.screen(), &replay.waitScreens()[1].screen) << "game 2's title";
  EXPECT_TRUE(titleShown());
  viewer.advance(Viewer::kTitleHeld / 2 + 1);
  EXPECT_FALSE(viewer.holding());
  EXPECT_EQ(viewer.tick(), 141U);

  // A step ends a hold where it is: on from 140 is 141.
  viewer.seek(140);
  viewer.play();
  viewer.advance(kTick / 2 + 1);
  ASSERT_TRUE(viewer.holding());
  viewer.apply(Command::stepForward);
  EXPECT_FALSE(viewer.holding());
  EXPECT_EQ(viewer.tick(), 141U);
  viewer.apply(Command::stepBack);
  EXPECT_EQ(viewer.tick(), 140U);

  // As fast as possible: no holds.
  viewer.seek(0);
  viewer.play();
  viewer.setSpeed(0);
  viewer.advance(0);
  EXPECT_FALSE(viewer.holding());
  EXPECT_TRUE(viewer.ended());
}

// The band's text at every width from the smallest window's: nothing meets anything else
// (the status and what is beside it, with two columns between, stay within the columns), the
// status keeps the game where the width allows it, and a note that does not fit beside it gets
// a row of its own, shortened at its start where it is longer than the row.
TEST_F(ViewerOnTwoGames, BandTextFitsEveryWidth) {
  const std::string saved = "saved tangleburr-2027-01-04-221500-tick-1234.png";
  for (const bool ended : {false, true}) {
    viewer.seek(ended ? 142 : 60);
    if (ended) {
      viewer.play();
      viewer.advance(1000);  // played on to the run's end
      ASSERT_TRUE(viewer.ended());
    }
    viewer.pause();
    for (const std::string& note : {std::string(), saved}) {
      viewer.showNote(note, 1000);
      for (int width = 320; width <= 1920; width += 8) {
        SCOPED_TRACE(std::to_string(width) + (note.empty() ? "" : ", a note") +
                     (ended ? ", at the end" : ""));
        const int scale = width >= 960 ? 2 : 1;
        const auto columns = static_cast<std::size_t>((width - 16 * scale) / (8 * scale));
        const ViewerBandText text = viewerBandText(viewer, columns);
        EXPECT_LE(text.status.size() + (text.right.empty() ? 0 : text.right.size() + 2), columns);
        EXPECT_LE(text.note.size(), columns);
        EXPECT_FALSE(text.status.empty());
        if (!note.empty()) {
          EXPECT_TRUE(text.right == note || !text.note.empty()) << "the note is shown";
          if (!text.note.empty() && note.size() > columns) {
            EXPECT_EQ(text.note.substr(0, 3), "...");
            EXPECT_EQ(text.note.substr(text.note.size() - 8), "1234.png");
          }
        }
        if (columns >= 40 && !ended) {
          EXPECT_NE(text.status.find("game 1"), std::string::npos) << text.status;
        }
      }
    }
  }
  viewer.seek(60);
  viewer.showNote("", 0);
  EXPECT_EQ(viewerBandText(viewer, 58).status, "PAUSE x1  tick 60/142  0:01.00  game 1/2  score 0")
      << "960 pixels wide: the run's length goes first";
  EXPECT_EQ(viewerBandText(viewer, 58).right, "F1 help");
  EXPECT_EQ(viewerBandText(viewer, 38).status, "PAUSE x1  0:01.00  game 1/2  score 0");
  EXPECT_EQ(viewerBandText(viewer, 38).right, "") << "320 pixels: no room for the hint";
}

// From an hour on, the clock reads in hours.
TEST(ViewerClock, ReadsInHoursFromAnHourOn) {
  std::ifstream file(std::string(TANGLEBURR_SOURCE_DIR) + "/tests/expected/past_100th_food.demo");
  std::stringstream text;
  text << file.rdbuf();
  const records::Demo demo = records::parseDemo(text.str(), "past_100th_food.demo");
  records::Replay replay{demo, demo.timeOfDay};
  Viewer perSecond{replay, 1};  // 3818 ticks at one a second
  perSecond.pause();
  perSecond.seek(3599);
  perSecond.settle();
  EXPECT_EQ(perSecond.statusLine(),
            "PAUSE x1  tick 3599/3818  59:59.00/1:03:38.00  game 1/1  score 98");
  perSecond.seek(3661);
  perSecond.settle();
  EXPECT_EQ(perSecond.statusLine(),
            "PAUSE x1  tick 3661/3818  1:01:01.00/1:03:38.00  game 1/1  score 100");
}

// The timeline's score labels are light on the bar's greys (4.5:1 at least, as for text), and
// never under the position's marker.
TEST_F(ViewerOnTwoGames, TimelineLabelsStayReadable) {
  const auto luminance = [](std::uint32_t colour) {
    const auto channel = [](std::uint32_t value) {
      const double c = value / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((colour >> 16) & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
           0.0722 * channel(colour & 0xFF);
  };
  const auto contrast = [&](std::uint32_t a, std::uint32_t b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  };
  constexpr std::uint32_t kLabel = 0xFFE8FFE8U;
  int labelled = 0;
  for (const std::uint32_t tick : {0U, 2U, 60U, 139U, 141U, 142U}) {
    viewer.seek(tick);
    ViewerBand band;
    drawViewerBand(viewer, 1280, band);
    const auto pixel = [&](int x, int y) {
      return band.pixels[static_cast<std::size_t>(y * band.width + x)];
    };
    for (int y = band.barTop; y < band.barBottom; ++y) {
      for (int x = band.barLeft + 1; x + 1 < band.barRight; ++x) {
        if (pixel(x, y) != kLabel) {
          continue;
        }
        ++labelled;
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const std::uint32_t next = pixel(x + dx, y + dy);
          if (next != kLabel) {
            EXPECT_GE(contrast(kLabel, next), 4.5)
                << std::hex << next << " beside a label at " << std::dec << x << "," << y
                << ", tick " << tick;
          }
        }
      }
    }
  }
  EXPECT_GT(labelled, 0) << "some label was drawn";
}

// Sixty games, each run into the right wall (or an obstacle on the way) and left with Escape:
// on a narrow bar none has room for its score, and the band says the run's best instead.
TEST(ViewerBandOfManyGames, SaysTheBestWhereTheGamesAreTooShortForTheirScores) {
  std::string text = "TANGLEBURR-DEMO 1\ntime-of-day 1\nkey 1 57\n";
  for (int game = 1; game < 60; ++game) {
    const int stamp = 140 * game + 1;  // never before the tick that the wait comes at
    for (const int byte : {1, 28, 156}) {
      text += "key " + std::to_string(stamp) + " " + std::to_string(byte) + "\n";
    }
  }
  const records::Demo demo = records::parseDemo(text, "many.demo");
  records::Replay replay{demo, demo.timeOfDay};
  ASSERT_EQ(replay.timeline().games.size(), 60U);
  Viewer viewer{replay, 60};
  viewer.seek(0);
  ViewerBand band;
  drawViewerBand(viewer, 320, band);
  const auto labelPixels = std::count(band.pixels.begin(), band.pixels.end(), 0xFFE8FFE8U);
  EXPECT_GT(labelPixels, 8 * 5) << "the best's label";
  drawViewerBand(viewer, 1920 * 8, band);
  EXPECT_GT(std::count(band.pixels.begin(), band.pixels.end(), 0xFFE8FFE8U), labelPixels)
      << "wide enough, each game's score instead";
}

// A run that ends before a game's first tick (--stop-at 0; an Escape after game over and then
// the demo's end) still plays to its end, whether the waits' screens are held or not.
TEST(Viewer, PlaysToTheEndOfARunThatEndsBeforeAGamesFirstTick) {
  records::Demo escaped = cliDemo("second_game.demo");
  escaped.endTick = 141;  // after the Escape: game 2's title wait, then its tick 0
  const records::Demo whole = cliDemo("second_game.demo");
  const struct {
    const char* what;
    const records::Demo& demo;
    std::optional<std::uint32_t> stopAfter;
  } runs[] = {{"--stop-at 0", whole, 0U}, {"end 141", escaped, std::nullopt}};
  for (const auto& run : runs) {
    for (const bool hold : {false, true}) {
      SCOPED_TRACE(std::string(run.what) + (hold ? ", held" : ""));
      records::Replay replay(run.demo, run.demo.timeOfDay, run.stopAfter);
      Viewer viewer(replay, 60);
      viewer.holdWaits(hold);
      viewer.seek(0);
      for (int i = 0; i < 1000 && !viewer.ended(); ++i) {
        viewer.advance(100);
      }
      EXPECT_TRUE(viewer.ended());
      EXPECT_EQ(viewer.tick(), replay.timeline().length);
    }
  }
}

// A band kept from one drawing to the next (its timeline's marks found once) draws what a fresh
// band draws, at another tick and after another width, with at most one start and one death
// mark per pixel column however many games share a column.
TEST(ViewerBandOfManyGames, KeepsItsMarksOnePerColumnAndRightAfterAResize) {
  std::string text = "TANGLEBURR-DEMO 1\ntime-of-day 1\nkey 1 57\n";
  for (int game = 1; game < 400; ++game) {
    const int stamp = 140 * game + 1;
    for (const int byte : {1, 28, 156}) {
      text += "key " + std::to_string(stamp) + " " + std::to_string(byte) + "\n";
    }
  }
  const records::Demo demo = records::parseDemo(text, "many.demo");
  records::Replay replay{demo, demo.timeOfDay};
  ASSERT_EQ(replay.timeline().games.size(), 400U);
  Viewer viewer{replay, 60};
  viewer.pause();
  ViewerBand kept;
  const struct {
    int width;
    std::uint32_t tick;
  } drawings[] = {{320, 0}, {320, 5000}, {1280, 5000}, {640, 30000}, {320, 100}};
  for (const auto& drawing : drawings) {
    viewer.seek(drawing.tick);
    viewer.settle();
    drawViewerBand(viewer, drawing.width, kept);
    ViewerBand fresh;
    drawViewerBand(viewer, drawing.width, fresh);
    EXPECT_TRUE(kept.pixels == fresh.pixels) << drawing.width << " at tick " << drawing.tick;
    const auto& marks = kept.marks;
    EXPECT_LE(marks.starts.size(), static_cast<std::size_t>(kept.barRight - kept.barLeft + 1));
    EXPECT_TRUE(std::adjacent_find(marks.starts.begin(), marks.starts.end(),
                                   std::greater_equal<>()) == marks.starts.end())
        << "one start mark per column";
    EXPECT_TRUE(std::adjacent_find(marks.deaths.begin(), marks.deaths.end(),
                                   std::greater_equal<>()) == marks.deaths.end())
        << "one death mark per column";
  }
  EXPECT_LT(kept.marks.starts.size(), 400U) << "games share the columns of a narrow bar";
}

// The clip of the last ten seconds: from the game's first tick at the earliest.
TEST_F(ViewerOnTwoGames, TheClipIsTheLastTenSecondsOfTheGameShown) {
  const records::RunTimeline& timeline = replay.timeline();
  const struct {
    std::uint32_t shown;
    int pace;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
  } cases[] = {
      {0, 60, std::nullopt},
      {1, 60, std::pair{1U, 1U}},
      {130, 10, std::pair{31U, 130U}},
      {130, 60, std::pair{1U, 130U}},
      {142, 60, std::pair{141U, 142U}},
      {9999, 1, std::pair{141U, 142U}},
  };
  for (const auto& entry : cases) {
    const auto range = clipOfLastSeconds(timeline, entry.shown, entry.pace);
    ASSERT_EQ(range.has_value(), entry.range.has_value()) << entry.shown;
    if (range) {
      EXPECT_EQ(range->firstTick, entry.range->first) << entry.shown;
      EXPECT_EQ(range->lastTick, entry.range->second) << entry.shown;
    }
  }
}

// The viewer's help says how the watched demo says its run was played, "unknown" for what it
// does not say.
TEST(ViewerPlayedWith, SaysThePaceItsChangesTheAidsAndTheTimeOfDaysOrigin) {
  using From = records::PlayedWith::TimeOfDayFrom;
  struct Case {
    records::PlayedWith played;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, {"pace played    unknown", "input aids     unknown", "time of day    unknown"}},
      {{60, {}, std::vector<std::string>{}, From::clock},
       {"pace played    60 throughout", "input aids     none", "time of day    the clock's"}},
      {{60, {{120, 30}}, std::vector<std::string>{"catch-taps"}, From::chosen},
       {"pace played    60, 30 at tick 120", "input aids     catch-taps", "time of day    chosen"}},
      {{500,
        {{2000000000, 10}, {2000000001, 20}, {2000000002, 30}},
        std::vector<std::string>{"catch-taps", "another-aid", "a-third"},
        From::daily},
       {"pace played    500, 10 at tick 2000...", "input aids     catch-taps, another-...",
        "time of day    a board's daily seed"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playedWithLines(c.played), c.lines);
    for (const std::string& line : playedWithLines(c.played)) {
      EXPECT_LE(line.size(), 38U) << line;
    }
  }
}

}  // namespace
}  // namespace tangleburr::hosts
