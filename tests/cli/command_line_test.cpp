// The command line in-process: bad options, --help and --version, and output files that cannot
// be written, which must be reported before the run and leave nothing half-written behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/options.h"
#include "cli_support.h"

namespace tangleburr::cli_test {
namespace {

int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One line that a terminal shows as it is: no control character but the final LF.
void expectOnePrintableLine(const std::string& text) {
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(std::none_of(text.begin(), text.end() - 1, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  })) << text;
}

TEST(CommandLine, BadCommandLinesGiveStatus2AndOneLine) {
  ScratchFolder folder;
  const std::string demo = demoPath("first_frame.demo");
  const std::vector<std::vector<std::string>> commandLines = {
      {"--bogus"},
      {"-x"},
      {"stray"},
      {"--playback"},
      {"--playback", demo, "--headless", "--trace"},
      {"--playback", demo, "--playback", demo, "--headless"},
      {"--playback", demo, "--headless", "--headless"},
      {"--pace", "0"},
      {"--pace", "1001"},
      {"--pace", "abc"},
      {"--pace", "-5"},
      {"--pace", ""},
      {"--pace", "99999999999999999999"},
      {"--scale", "0"},
      {"--time-of-day", "86400"},
      {"--time-of-day", "-1"},
      {"--time-of-day", "1e3"},
      {"--headless"},
      {"--headless", "--trace", folder.path("trace")},
      {"--record", folder.path("record.demo"), "--playback", demo, "--headless"},
      {"--race", demo, "--playback", demo},
      {"--race", demo, "--time-of-day", "5"},
      {"--race"},
      {"--playback", demo, "--headless=yes"},
      {"--catch-taps=yes"},
      {"--no-focus-pause", "--no-focus-pause"},
      {"--playback", demo, "--headless", "--screenshot", "-"},
      {"--playback", demo, "--headless", "--trace", folder.path("trace"), "--pace", "0"},
      {"--stop-at", "5"},
      {"--playback", demo, "--headless", "--stop-at", "-1"},
      {"--playback", demo, "--headless", "--stop-at", "2147483648"},
      {"--clip", folder.path("clip.webp")},
      {"--playback", demo, "--headless", "--from", "3"},
      {"--playback", demo, "--headless", "--clip-scale", "3"},
      {"--playback", demo, "--headless", "--clip", folder.path("c"), "--clip-scale", "9"},
      {"--playback", demo, "--headless", "--clip", folder.path("c"), "--from", "9", "--stop-at",
       "8"},
      {"--playback", demo, "--headless", "--clip", "-"},
      {"--playback", demo, "--headless", "--trace="},
      {"--playback", demo, "--headless", "--screenshot", ""},
      {"--record="},
      {"--pace", "1\n2"},
      {"stray\x1b[2J"},
      {"--bogus\r\n"},
      {"--time-of-day", "\t\n"},
      {"--scale=\x9b"
       "31m"},
  };
  for (const auto& arguments : commandLines) {
    SCOPED_TRACE(shownCommandLine(arguments));
    const RunResult result = runApp(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("tangleburr: ", 0), 0U) << result.err;
    expectOnePrintableLine(result.err);
    EXPECT_NE(result.err.find("--help"), std::string::npos) << "points to the help";
  }
  EXPECT_TRUE(folder.entries().empty()) << "nothing written for a bad command line";
}

// A file name in a message is shown quoted and escaped when it holds a control: it cannot split
// the line or reach the terminal as a control sequence. Other names, in other scripts or with
// backslashes, read as they are.
TEST(CommandLine, FileNamesInMessagesAreShownOnOneLine) {
  ScratchFolder folder;
  const std::string demo = demoPath("first_frame.demo");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string shown;  // part of the message
  };
  const Case cases[] = {
      {{"--playback", "no\nsuch", "--headless"}, 2, "\"no\\nsuch\": cannot open"},
      {{"--playback", "C:\\runs\\new.demo", "--headless"}, 2, " C:\\runs\\new.demo: cannot open"},
      {{"--playback", "", "--headless"}, 2, "the file name is empty"},
      {{"--playback", folder.path("caf\xc3\xa9\x9b"), "--headless"}, 2, "caf\xc3\xa9\\x9b"},
      // A right-to-left override (U+202E) and a first-strong isolate (U+2068) would reorder the
      // rest of the line.
      {{"--playback", folder.path("a\xe2\x80\xae.demo"), "--headless"}, 2, "a\\xe2\\x80\\xae.demo"},
      {{"--playback",
        folder.path("b\xe2\x81\xa8"
                    "c"),
        "--headless"},
       2,
       "b\\xe2\\x81\\xa8c"},
      {{"--playback", demo, "--headless", "--trace", folder.path("\x1b]0;title\a/trace")},
       1,
       "\\x1b]0;title\\x07/trace"},
      {{"--playback", demo, "--headless", "--screenshot", folder.path("a\\b\r/shot")},
       1,
       "a\\\\b\\r/shot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const RunResult result = runApp(c.arguments);
    EXPECT_EQ(result.status, c.status);
    expectOnePrintableLine(result.err);
    EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
  }
}

// However many leading zeros a number has, it is the same number.
TEST(CommandLine, LeadingZerosDoNotChangeANumber) {
  for (const std::string zeros : {"", "0", "000000000", "0000000000000000000000"}) {
    SCOPED_TRACE("zeros: " + zeros);
    EXPECT_EQ(app::parseOptions({"--pace", zeros + "60"}).play.pace, 60);
    EXPECT_EQ(app::parseOptions({"--pace", zeros + "1000"}).play.pace, 1000);
    EXPECT_EQ(app::parseOptions({"--scale", zeros + "16"}).play.scale, 16);
    EXPECT_THROW(app::parseOptions({"--pace", zeros + "1001"}), app::UsageError);
    EXPECT_THROW(app::parseOptions({"--scale", zeros + "17"}), app::UsageError);
    EXPECT_THROW(app::parseOptions({"--pace", zeros + "0"}), app::UsageError);
  }
}

// Each number option takes its range's ends and its default, and refuses a number just past
// either end, with the options that it needs.
TEST(CommandLine, NumberOptionsTakeTheirTablesRange) {
  for (const app::OptionEntry& entry : app::optionTable()) {
    if (entry.kind != app::OptionKind::number) {
      continue;
    }
    SCOPED_TRACE(std::string(entry.name));
    std::vector<std::string> needed;
    for (const app::OptionEntry* need = &entry; !need->needs.empty();) {
      need = app::findOption(need->needs);
      ASSERT_NE(need, nullptr);
      needed.insert(needed.end(), {std::string(need->name), "x"});
    }
    const auto with = [&](long long number) {
      std::vector<std::string> arguments = needed;
      arguments.insert(arguments.end(), {std::string(entry.name), std::to_string(number)});
      return arguments;
    };
    EXPECT_NO_THROW(app::parseOptions(with(entry.smallest)));
    EXPECT_NO_THROW(app::parseOptions(with(entry.largest)));
    EXPECT_THROW(app::parseOptions(with(entry.smallest - 1LL)), app::UsageError);
    EXPECT_THROW(app::parseOptions(with(entry.largest + 1LL)), app::UsageError);
    if (!entry.byDefault.empty()) {
      EXPECT_NO_THROW(app::parseOptions(with(std::stoll(std::string(entry.byDefault)))));
    }
  }
}

TEST(CommandLine, ScalingIsOneOfThreeNamesAndAGivenPaceIsKnown) {
  EXPECT_EQ(app::parseOptions({}).play.scaling, std::nullopt);
  EXPECT_FALSE(app::parseOptions({}).play.paceGiven);
  EXPECT_TRUE(app::parseOptions({"--pace", "60"}).play.paceGiven);
  EXPECT_EQ(app::parseOptions({"--scaling", "fit"}).play.scaling, hosts::Scaling::fit);
  EXPECT_EQ(app::parseOptions({"--scaling=integer"}).play.scaling, hosts::Scaling::integer);
  EXPECT_EQ(app::parseOptions({"--scaling", "square"}).play.scaling, hosts::Scaling::square);
  for (const char* bad : {"", "Fit", "stretch", "integer "}) {
    EXPECT_THROW(app::parseOptions({"--scaling", bad}), app::UsageError) << bad;
  }
}

// The window's comforts are off or on as the command line says; the faithful latch by default.
TEST(CommandLine, CatchTapsIsOptInAndFocusPauseOptOut) {
  const app::Options plain = app::parseOptions({});
  EXPECT_FALSE(plain.play.catchTaps);
  EXPECT_TRUE(plain.play.focusPause);
  EXPECT_FALSE(plain.play.calm);
  const app::Options both = app::parseOptions({"--catch-taps", "--no-focus-pause", "--calm"});
  EXPECT_TRUE(both.play.catchTaps);
  EXPECT_FALSE(both.play.focusPause);
  EXPECT_TRUE(both.play.calm);
}

// --bind is read as the window reads it, so a bad one is a bad command line, said before any
// window opens; --turning is one of its three words.
TEST(CommandLine, ABadBindingOrTurningIsRefusedWithTheReason) {
  const app::Options bound =
      app::parseOptions({"--bind", "up=W,Keypad 8", "--bind=down=S", "--turning", "two-keys"});
  EXPECT_EQ(bound.play.bindings, (std::vector<std::string>{"up=W,Keypad 8", "down=S"}));
  EXPECT_EQ(bound.play.turning, "two-keys");
  EXPECT_EQ(app::parseOptions({}).play.turning, std::nullopt);
  struct Case {
    std::vector<std::string> arguments;
    std::string said;  // a part of the one line on standard error
  };
  const Case cases[] = {
      {{"--bind", "jump=W"}, "--bind: 'jump=W': no action is named 'jump'"},
      {{"--bind", "up=Wubble"}, "no key or controller input is named 'Wubble'"},
      {{"--bind", "up"}, "'up' is not ACTION=KEY[,KEY]..."},
      {{"--bind", "up=Left"}, "--bind: Left is bound to both up and left"},
      {{"--bind", "help="}, "--bind: help would have no key left"},
      {{"--turning", "sideways"}, "--turning"},
  };
  for (const Case& c : cases) {
    const RunResult result = runApp(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[1];
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
  }
}

TEST(CommandLine, HelpListsEveryOptionAndVersionNamesTheProgram) {
  const RunResult help = runApp({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option :
       {"--record FILE", "--playback FILE", "--headless", "--trace FILE", "--screenshot FILE",
        "--time-of-day SECONDS", "--pace N", "--scale N", "--scaling fit|integer|square",
        "--fullscreen", "--catch-taps", "--no-focus-pause", "--calm", "--stop-at TICK",
        "--clip FILE", "--from TICK", "--clip-scale N", "--help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const RunResult shortHelp = runApp({"-h"});
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.out, help.out);
  EXPECT_EQ(shortHelp.err, "");
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"-h", "-h"}, {"--help", "-h"}}) {
    const RunResult again = runApp(twice);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, help.out);
  }
  const RunResult version = runApp({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("tangleburr ", 0), 0U) << version.out;
  EXPECT_EQ(lineCount(version.out), 1);
}

TEST(CommandLine, PaceLimitsAreAcceptedAndTheTimeOfDayOverridesTheDemos) {
  ScratchFolder folder;
  const std::string demo = demoPath("first_frame.demo");  // time of day 43200
  for (const char* pace : {"1", "1000"}) {
    const RunResult result = runApp({"--playback", demo, "--headless", "--pace", pace});
    EXPECT_EQ(result.status, 0) << pace << ": " << result.err;
  }
  EXPECT_EQ(runApp({"--playback", demo, "--headless", "--time-of-day", "1", "--trace",
                    folder.path("overridden")})
                .status,
            0);
  writeFile(folder.path("seed1.demo"),
            "TANGLEBURR-DEMO 1\ntime-of-day 1\nkey 1 57\n"
            "key 1 185\nend 2\n");
  EXPECT_EQ(runApp({"--playback", folder.path("seed1.demo"), "--headless", "--trace",
                    folder.path("seed1")})
                .status,
            0);
  EXPECT_EQ(readFile(folder.path("overridden")), readFile(folder.path("seed1")));
}

// Outputs that cannot be written stop the run before it starts: status 1, one message, and
// no output at all, not even the ones that could have been written.
TEST(CommandLine, UnwritableOutputsAreReportedBeforeTheRun) {
  ScratchFolder folder;
  writeFile(folder.path("plain-file"), "x");
  std::filesystem::create_directory(folder.path("dir"));
  const std::string unwritable[] = {
      folder.path("dir"),             // a folder
      folder.path("missing/out"),     // in a folder that does not exist
      folder.path("plain-file/out"),  // under a regular file
  };
  const std::vector<std::string> before = folder.entries();
  for (const std::string& bad : unwritable) {
    for (const bool badIsTrace : {true, false}) {
      SCOPED_TRACE((badIsTrace ? "trace " : "screenshot ") + bad);
      const std::string trace = badIsTrace ? bad : folder.path("trace");
      const std::string shot = badIsTrace ? folder.path("shot.png") : bad;
      const RunResult result = runApp({"--playback", demoPath("first_frame.demo"), "--headless",
                                       "--trace", trace, "--screenshot", shot});
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err.rfind("tangleburr: ", 0), 0U) << result.err;
      EXPECT_EQ(lineCount(result.err), 1) << result.err;
      EXPECT_NE(result.err.find(bad), std::string::npos) << result.err;
      EXPECT_EQ(folder.entries(), before);
      EXPECT_TRUE(std::filesystem::is_empty(folder.path("dir")));
    }
  }
}

// A device that refuses the bytes fails the run at the end: status 1 with a message. No
// temporary file is left, and the other output is either as it was or whole.
TEST(CommandLine, AFullDeviceFailsTheRunAndLeavesOtherOutputsUntouched) {
  ScratchFolder folder;
  for (const bool fullIsTrace : {true, false}) {
    SCOPED_TRACE(fullIsTrace ? "trace on /dev/full" : "screenshot on /dev/full");
    const std::string other = folder.path(fullIsTrace ? "shot.png" : "trace");
    writeFile(other, "old\n");
    const std::vector<std::string> before = folder.entries();
    const RunResult result = runApp({"--playback", demoPath("first_frame.demo"), "--headless",
                                     "--trace", fullIsTrace ? "/dev/full" : other, "--screenshot",
                                     fullIsTrace ? other : "/dev/full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("/dev/full"), std::string::npos) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
    const std::string now = readFile(other);
    if (now != "old\n") {
      if (fullIsTrace) {
        EXPECT_EQ(decodePng(now).height, 200);
      } else {
        EXPECT_EQ(parseTrace(now).ticks.size(), 1U);
      }
    }
    EXPECT_EQ(folder.entries(), before) << "no temporary files left";
    std::filesystem::remove(other);
  }
}

TEST(CommandLine, ASuccessfulRunReplacesEarlierOutputsWhole) {
  ScratchFolder folder;
  writeFile(folder.path("trace"), "old\n");
  writeFile(folder.path("shot.png"), "old\n");
  const RunResult result =
      runApp({"--playback", demoPath("first_frame.demo"), "--headless", "--trace",
              folder.path("trace"), "--screenshot", folder.path("shot.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(folder.path("trace")).rfind("game 1 ", 0), 0U);
  EXPECT_EQ(decodePng(readFile(folder.path("shot.png"))).width, 320);
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"shot.png", "trace"}));
}

}  // namespace
}  // namespace tangleburr::cli_test
