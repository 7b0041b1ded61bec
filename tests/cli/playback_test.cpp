// Whole runs through the command line: a hand-written demo played headless, read back through
// the trace and the screenshot. Each demo under demos/ says in its comments what it shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli_support.h"
#include "records/demo.h"
#include "records/run_link.h"

namespace tangleburr::cli_test {
namespace {

struct Played {
  RunResult result;
  Trace trace;
  Screenshot shot;
};

// `endsAtATick`: the demo's run ends right before a tick, so the screen is the last tick's.
Played play(const std::string& demo, bool endsAtATick = false) {
  ScratchFolder folder;
  Played played;
  played.result = runApp({"--playback", demoPath(demo), "--headless", "--trace",
                          folder.path("trace"), "--screenshot", folder.path("shot.png")});
  EXPECT_EQ(played.result.status, 0) << played.result.err;
  EXPECT_EQ(played.result.out, "");
  EXPECT_EQ(played.result.err, "");
  played.trace = parseTrace(readFile(folder.path("trace")));
  played.shot = decodePng(readFile(folder.path("shot.png")));
  if (endsAtATick && !played.trace.ticks.empty()) {
    EXPECT_EQ(played.shot.crcHex(), played.trace.ticks.back().crc)
        << "the screenshot is the screen after the last tick";
  }
  return played;
}

// The pixels of the screen that are not black, outside the given text rows (counted from 1).
int litPixelsOutsideRows(const Screenshot& shot, std::initializer_list<int> rows) {
  int lit = 0;
  for (int y = 0; y < shot.height; ++y) {
    if (std::find(rows.begin(), rows.end(), y / 8 + 1) != rows.end()) {
      continue;
    }
    for (int x = 0; x < shot.width; ++x) {
      lit += shot.at(x, y) != 0 ? 1 : 0;
    }
  }
  return lit;
}

TEST(Playback, FirstTickMovesTheHeadAndDrawsTheFirstFrame) {
  const Played played = play("first_frame.demo", true);
  ASSERT_EQ(played.trace.order, (std::vector<std::string>{"game", "tick"}));
  const GameLine& game = played.trace.games[0];
  const TickLine& tick = played.trace.ticks[0];
  EXPECT_EQ(tick.tick, 1);
  EXPECT_EQ(tick.scanCode, 185);
  EXPECT_EQ(tick.direction, 2);
  EXPECT_EQ(tick.headX, 151);
  EXPECT_EQ(tick.headY, 100);
  EXPECT_EQ(tick.tailIndex, 19);
  EXPECT_EQ(tick.score, 0);
  EXPECT_EQ(tick.alive, 1);
  EXPECT_EQ(tick.foodX, game.foodX);
  EXPECT_EQ(tick.foodY, game.foodY);

  const Screenshot& shot = played.shot;
  EXPECT_EQ(shot.at(131, 100), 0) << "the old tail point is plotted black";
  for (int x = 132; x <= 151; ++x) {
    EXPECT_GE(shot.at(x, 100), 1) << "snake at x " << x;
    EXPECT_LE(shot.at(x, 100), 5) << "snake at x " << x;
  }

  struct Segment {
    int x0, y0, x1, y1, colour;
  };
  const Segment border[] = {
      {30, 30, 290, 30, 7}, {290, 30, 290, 170, 7},  {30, 170, 290, 170, 7},
      {30, 30, 30, 170, 7}, {29, 31, 29, 171, 8},    {30, 171, 289, 171, 8},  // the shadow
      {29, 30, 29, 30, 0},  {290, 171, 290, 171, 0}, {291, 30, 291, 170, 0},
  };
  for (const Segment& s : border) {
    for (int y = s.y0; y <= s.y1; ++y) {
      for (int x = s.x0; x <= s.x1; ++x) {
        EXPECT_EQ(shot.at(x, y), s.colour) << "border pixel (" << x << ", " << y << ")";
      }
    }
  }

  EXPECT_EQ(shot.textAt(2, 15, 10, 5), "SCORE:  0 ");

  struct Pixel {
    int dx, dy, colour;
  };
  const Pixel food[] = {{0, 0, 0}, {4, 0, 2}, {6, 0, 2}, {7, 0, 0}, {1, 1, 4},
                        {4, 1, 6}, {0, 2, 4}, {9, 8, 4}, {0, 9, 0}, {4, 9, 0}};
  for (const Pixel& p : food) {
    EXPECT_EQ(shot.at(game.foodX + p.dx, game.foodY + p.dy), p.colour)
        << "food pixel (" << p.dx << ", " << p.dy << ")";
  }

  // Obstacles are drawn in order, each opaque over the ones before: brown with black corners.
  std::vector<int> obstacleLayer(static_cast<std::size_t>(320 * 200), -1);
  for (std::size_t i = 0; i < 10; ++i) {
    const int left = game.obstacles[2 * i];
    const int top = game.obstacles[2 * i + 1];
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 10; ++c) {
        const bool corner = (r == 0 || r == 9) && (c == 0 || c == 9);
        obstacleLayer[static_cast<std::size_t>((top + r) * 320 + left + c)] = corner ? 0 : 6;
      }
    }
  }
  for (int y = 31; y < 170; ++y) {  // inside the border, which is drawn over them
    for (int x = 31; x < 290; ++x) {
      const int expected = obstacleLayer[static_cast<std::size_t>(y * 320 + x)];
      if (expected >= 0) {
        EXPECT_EQ(shot.at(x, y), expected) << "obstacle pixel (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(Playback, TheScreenshotIsAnIndexedImageWithTheDefaultPalette) {
  const Screenshot shot = play("first_frame.demo", true).shot;
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 200);
  EXPECT_EQ(shot.colourType, 3);
  EXPECT_EQ(shot.bitDepth, 8);
  ASSERT_EQ(shot.palette.size(), 256U);
  struct Entry {
    int index;
    std::array<std::uint8_t, 3> rgb;
  };
  const Entry entries[] = {
      {0, {0, 0, 0}},    {1, {0, 0, 170}},      {4, {170, 0, 0}},  {5, {170, 0, 170}},
      {6, {170, 85, 0}}, {7, {170, 170, 170}},  {8, {85, 85, 85}}, {15, {255, 255, 255}},
      {16, {0, 0, 0}},   {31, {255, 255, 255}}, {32, {0, 0, 255}}, {248, {0, 0, 0}},
      {255, {0, 0, 0}},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(shot.palette[static_cast<std::size_t>(e.index)], e.rgb)
        << "palette entry " << e.index;
  }
}

TEST(Playback, RunsThatEndInTheTitleWaitShowTheTitleScreen) {
  // The second demo offers only bytes that cannot end the wait.
  for (const char* demo : {"title_wait.demo", "title_wait_release_only.demo"}) {
    SCOPED_TRACE(demo);
    const Played played = play(demo);
    EXPECT_EQ(played.trace.order, std::vector<std::string>{"game"});
    EXPECT_EQ(played.shot.textAt(10, 15, 10, 5), "TANGLEBURR");
    EXPECT_EQ(played.shot.textAt(12, 10, 20, 5), "HOLLYFERNDALETRONICS");
    EXPECT_EQ(litPixelsOutsideRows(played.shot, {10, 12}), 0);
    EXPECT_EQ(played.shot.textAt(10, 1, 14, 5), std::string(14, ' '));
  }
}

TEST(Playback, EscapeReadByTheFirstTickEndsTheRunBeforeTheFrame) {
  const Played played = play("escape_first_tick.demo");
  EXPECT_EQ(played.trace.order, std::vector<std::string>{"game"});
  EXPECT_EQ(played.shot.textAt(10, 15, 10, 5), "          ") << "the title was cleared";
  EXPECT_EQ(played.shot.at(30, 30), 0) << "no border drawn";
  EXPECT_EQ(played.shot.at(150, 100), 0) << "no snake drawn";
}

TEST(Playback, ArrowCodesTurnTheSnakeButNeverBackOnItself) {
  const Played played = play("steering.demo", true);
  struct Step {
    int scanCode, direction, headX, headY;
  };
  const Step steps[] = {
      {75, 2, 151, 100},  // 1: left while heading right: ignored
      {72, 1, 151, 99},   // 2: up
      {72, 1, 151, 98},   // 3: the latch still holds the up arrow
      {80, 1, 151, 97},   // 4: down while heading up: ignored
      {75, 4, 150, 97},   // 5: left
      {200, 4, 149, 97},  // 6: a release changes nothing
      {77, 4, 148, 97},   // 7: right while heading left: ignored
      {80, 3, 148, 98},   // 8: down
      {80, 3, 148, 99},   // 9
      {75, 4, 147, 99},   // 10: prefix 224 then left, delivered before the same tick
      {224, 4, 146, 99},  // 11: the prefix alone
      {42, 4, 145, 99},   // 12: left Shift
  };
  ASSERT_EQ(played.trace.ticks.size(), std::size(steps));
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const TickLine& tick = played.trace.ticks[i];
    SCOPED_TRACE("tick " + std::to_string(tick.tick));
    EXPECT_EQ(tick.tick, static_cast<int>(i) + 1);
    EXPECT_EQ(tick.scanCode, steps[i].scanCode);
    EXPECT_EQ(tick.direction, steps[i].direction);
    EXPECT_EQ(tick.headX, steps[i].headX);
    EXPECT_EQ(tick.headY, steps[i].headY);
    EXPECT_EQ(tick.alive, 1);
  }
}

TEST(Playback, ATickThatEatsAndCollidesScoresAndEndsTheGame) {
  const Played played = play("eat_and_hit_body.demo");
  ASSERT_EQ(played.trace.games.size(), 1U);
  EXPECT_EQ(played.trace.games[0].foodX, 142);
  EXPECT_EQ(played.trace.games[0].foodY, 100);
  ASSERT_EQ(played.trace.ticks.size(), 3U);
  const TickLine& last = played.trace.ticks[2];
  EXPECT_EQ(last.headX, 149);
  EXPECT_EQ(last.headY, 100);
  EXPECT_EQ(last.score, 1);
  EXPECT_EQ(last.tailIndex, 39);
  EXPECT_EQ(last.alive, 0);
  EXPECT_FALSE(last.foodX == 142 && last.foodY == 100) << "the eaten food was placed anew";
  EXPECT_EQ(played.shot.textAt(2, 15, 10, 5), "SCORE:  1 ");
  EXPECT_EQ(played.shot.textAt(23, 10, 23, 5), "GAME OVER! PRESS ESCAPE");
}

TEST(Playback, TheGameOverWaitPassesOverEverythingButEscape) {
  const Played played = play("game_over_escape_wait.demo");
  ASSERT_EQ(played.trace.games.size(), 1U);
  ASSERT_EQ(played.trace.ticks.size(), 140U);
  const TickLine& last = played.trace.ticks.back();
  EXPECT_EQ(last.headX, 290) << "the right wall";
  EXPECT_EQ(last.alive, 0);
  EXPECT_EQ(played.shot.textAt(23, 10, 23, 5), "GAME OVER! PRESS ESCAPE");
  EXPECT_EQ(played.shot.textAt(2, 15, 10, 5), "SCORE:  0 ");
}

TEST(Playback, EscapeAfterGameOverStartsAFreshGame) {
  const Played played = play("second_game.demo", true);
  std::vector<std::string> order{"game"};
  order.insert(order.end(), 140, "tick");
  order.insert(order.end(), {"game", "tick", "tick"});
  ASSERT_EQ(played.trace.order, order);
  for (std::size_t i = 0; i < played.trace.ticks.size(); ++i) {
    EXPECT_EQ(played.trace.ticks[i].tick, static_cast<int>(i) + 1) << "ticks count across games";
  }
  const GameLine& first = played.trace.games[0];
  const GameLine& second = played.trace.games[1];
  EXPECT_EQ(second.game, 2);
  EXPECT_FALSE(first.foodX == second.foodX && first.foodY == second.foodY &&
               first.obstacles == second.obstacles)
      << "new placements";
  EXPECT_EQ(played.trace.ticks[139].alive, 0);
  const TickLine& start = played.trace.ticks[140];
  EXPECT_EQ(start.tick, 141);
  EXPECT_EQ(start.scanCode, 156) << "the release of the key that left the title screen";
  EXPECT_EQ(start.direction, 2);
  EXPECT_EQ(start.headX, 151);
  EXPECT_EQ(start.headY, 100);
  EXPECT_EQ(start.tailIndex, 19);
  EXPECT_EQ(start.score, 0);
  EXPECT_EQ(start.alive, 1);
  EXPECT_EQ(start.foodX, second.foodX);
  EXPECT_EQ(start.foodY, second.foodY);
  EXPECT_EQ(played.shot.textAt(23, 10, 23, 5), std::string(23, ' ')) << "screen cleared";
}

}  // namespace
}  // namespace tangleburr::cli_test

namespace tangleburr::cli_test {
namespace {

// --stop-at ends the run in the pause of that tick, in a game or right before its game over:
// the trace is the whole run's up to that tick and the screenshot is that tick's screen; a tick
// past the run's end changes nothing.
TEST(Playback, StopAtEndsAfterThatTickWithItsTraceAndScreen) {
  ScratchFolder folder;
  const std::string demo = demoPath("second_game.demo");
  ASSERT_EQ(runApp({"--playback", demo, "--headless", "--trace", folder.path("whole")}).status, 0);
  const std::string whole = readFile(folder.path("whole"));
  const Trace wholeTrace = parseTrace(whole);
  const auto length = static_cast<std::uint32_t>(wholeTrace.ticks.size());
  for (const std::uint32_t stop : {1U, 7U, length - 1, length}) {
    SCOPED_TRACE("--stop-at " + std::to_string(stop));
    const RunResult result =
        runApp({"--playback", demo, "--headless", "--stop-at", std::to_string(stop), "--trace",
                folder.path("trace"), "--screenshot", folder.path("shot.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string trace = readFile(folder.path("trace"));
    const std::string tickLine = "tick " + std::to_string(stop) + " ";
    const std::size_t at = whole.find(tickLine);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(trace, whole.substr(0, whole.find('\n', at) + 1));
    EXPECT_EQ(decodePng(readFile(folder.path("shot.png"))).crcHex(),
              wholeTrace.ticks[stop - 1].crc);
  }
  ASSERT_EQ(runApp({"--playback", demo, "--headless", "--stop-at", std::to_string(length + 50),
                    "--trace", folder.path("past")})
                .status,
            0);
  EXPECT_EQ(readFile(folder.path("past")), whole);
}

// --stop-at 0 ends the run where a demo's `end 1` does, right before the first tick reads the
// latch: the trace holds the first game's line alone and the screenshot is the playfield that
// the game has drawn then (its obstacles), never a screen that the run does not rest in. The
// same demo cut to `end 1` (its title keys kept) is the reference, for every kind of start.
TEST(Playback, StopAtZeroEndsWhereEndOneDoes) {
  ScratchFolder folder;
  for (const char* name : {"first_frame.demo", "second_game.demo", "escape_first_tick.demo",
                           "title_wait_release_only.demo"}) {
    SCOPED_TRACE(name);
    const std::string demo = demoPath(name);
    records::Demo cut = records::parseDemo(readFile(demo), demo);
    std::erase_if(cut.events, [](const records::DemoEvent& event) { return event.tick > 1; });
    cut.endTick = 1;
    writeFile(folder.path("cut.demo"), records::formatDemo(cut));
    ASSERT_EQ(runApp({"--playback", folder.path("cut.demo"), "--headless", "--trace",
                      folder.path("end1.trace"), "--screenshot", folder.path("end1.png")})
                  .status,
              0);
    const RunResult result =
        runApp({"--playback", demo, "--headless", "--stop-at", "0", "--trace",
                folder.path("stop0.trace"), "--screenshot", folder.path("stop0.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string trace = readFile(folder.path("stop0.trace"));
    EXPECT_EQ(trace, readFile(folder.path("end1.trace")));
    EXPECT_EQ(readFile(folder.path("stop0.png")), readFile(folder.path("end1.png")));
    EXPECT_TRUE(parseTrace(trace).ticks.empty());
    EXPECT_EQ(parseTrace(trace).games.size(), 1U);
    EXPECT_GT(litPixelsOutsideRows(decodePng(readFile(folder.path("stop0.png"))), {}), 0)
        << "a black screen";
  }
}

// --clip writes a WebP file (the pictures themselves are checked in tests/records/clip_test);
// a range with no tick in it is a failure that leaves no file.
TEST(Playback, ClipIsWrittenAsAWebPAndAnEmptyRangeIsRefused) {
#ifndef TANGLEBURR_HAVE_WEBP
  GTEST_SKIP() << "built without libwebp: --clip is refused";
#endif
  ScratchFolder folder;
  const std::string demo = demoPath("steering.demo");
  const RunResult result =
      runApp({"--playback", demo, "--headless", "--clip", folder.path("clip.webp"), "--from", "2",
              "--stop-at", "20", "--clip-scale", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string clip = readFile(folder.path("clip.webp"));
  ASSERT_GT(clip.size(), 12U);
  EXPECT_EQ(clip.substr(0, 4), "RIFF");
  EXPECT_EQ(clip.substr(8, 4), "WEBP");
  const RunResult empty = runApp(
      {"--playback", demo, "--headless", "--clip", folder.path("empty.webp"), "--from", "100000"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("no tick"), std::string::npos) << empty.err;
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"clip.webp"});
}

// A run link in place of the demo file: the whole address or the fragment alone plays the same
// run as the file; a broken link is a bad demo (status 2, one line naming the link).
TEST(Playback, ARunLinkPlaysAsTheDemoFileItHolds) {
  ScratchFolder folder;
  const std::string demo = demoPath("second_game.demo");
  ASSERT_EQ(runApp({"--playback", demo, "--headless", "--trace", folder.path("file")}).status, 0);
  const std::string fragment = records::encodeRunLink(readFile(demo));
  for (const std::string& link : {fragment, "https://tangleburr.example/?pace=30" + fragment}) {
    const RunResult result =
        runApp({"--playback", link, "--headless", "--trace", folder.path("link")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder.path("link")), readFile(folder.path("file")));
  }
  const RunResult broken = runApp({"--playback", fragment.substr(0, 20), "--headless"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.err.rfind("tangleburr: the run link: ", 0), 0U) << broken.err;
  // The page reads a run only from a fragment that begins "#run=", and so does the program.
  const RunResult behind =
      runApp({"--playback", "https://tangleburr.example/#top" + fragment, "--headless"});
  EXPECT_EQ(behind.status, 2);
  EXPECT_EQ(behind.err, "tangleburr: the run link: its fragment does not begin with #run=\n");
}

// A file is read as the file even when its name holds "#run=" (as the Watch entry names any
// file it is given); a name that holds it and is no file is a link.
TEST(Playback, AFileWhoseNameHoldsTheLinkMarkIsAFile) {
  ScratchFolder folder;
  const std::string demo = demoPath("second_game.demo");
  ASSERT_EQ(runApp({"--playback", demo, "--headless", "--trace", folder.path("file")}).status, 0);
  const std::string named = folder.path("my#run=1.demo");
  writeFile(named, readFile(demo));
  const RunResult result =
      runApp({"--playback", named, "--headless", "--trace", folder.path("named")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(folder.path("named")), readFile(folder.path("file")));
  const RunResult missing = runApp({"--playback", folder.path("gone#run=1.demo"), "--headless"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("tangleburr: the run link: ", 0), 0U) << missing.err;
}

}  // namespace
}  // namespace tangleburr::cli_test
