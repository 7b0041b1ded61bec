// The real binary as a process: exit statuses, what reaches standard output and standard
// error, and runs without a usable standard input.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli_support.h"
#include "records/demo.h"

namespace tangleburr::cli_test {
namespace {

ProcessResult runBinary(const std::vector<std::string>& arguments, Stream input = Stream::devNull,
                        Stream output = Stream::file) {
  ProcessSetup setup;
  setup.input = input;
  setup.output = output;
  return runProcess(TANGLEBURR_BINARY, arguments, setup);
}

int lineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Standard error without the line that says what a FIFO's end is waited for, when there is one.
std::string withoutWaitLine(const std::string& err) {
  const std::string waiting = "tangleburr: waiting for ";
  return err.rfind(waiting, 0) == 0 ? err.substr(err.find('\n') + 1) : err;
}

TEST(Process, HeadlessPlaybackIsSilentAndNeedsNoStandardInput) {
  ScratchFolder folder;
  const RunResult reference = runApp({"--playback", demoPath("second_game.demo"), "--headless",
                                      "--trace", folder.path("reference")});
  ASSERT_EQ(reference.status, 0);
  for (const Stream input : {Stream::closed, Stream::devNull}) {
    SCOPED_TRACE(input == Stream::closed ? "standard input closed" : "standard input /dev/null");
    const ProcessResult result =
        runBinary({"--playback", demoPath("second_game.demo"), "--headless", "--trace",
                   folder.path("trace"), "--screenshot", folder.path("shot.png")},
                  input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(folder.path("trace")), readFile(folder.path("reference")));
    EXPECT_EQ(decodePng(readFile(folder.path("shot.png"))).width, 320);
  }
}

TEST(Process, TheTraceCanGoToStandardOutput) {
  ScratchFolder folder;
  ASSERT_EQ(runApp({"--playback", demoPath("steering.demo"), "--headless", "--trace",
                    folder.path("trace")})
                .status,
            0);
  const ProcessResult result =
      runBinary({"--playback", demoPath("steering.demo"), "--headless", "--trace", "-"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, readFile(folder.path("trace")));
}

TEST(Process, EveryWayARunEndsGivesItsStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    bool messageExpected;
  };
  ScratchFolder folder;
  writeFile(folder.path("bad.demo"), "TANGLEBURR-DEMO 1\ntime-of-day 1\nkey 0 57\n");
  const Case cases[] = {
      {"Escape in play",
       {"--playback", demoPath("escape_first_tick.demo"), "--headless"},
       0,
       false},
      {"demo ends in the title wait",
       {"--playback", demoPath("title_wait.demo"), "--headless"},
       0,
       false},
      {"demo ends in the game-over wait",
       {"--playback", demoPath("game_over_escape_wait.demo"), "--headless"},
       0,
       false},
      {"bad demo", {"--playback", folder.path("bad.demo"), "--headless"}, 2, true},
      {"missing demo", {"--playback", folder.path("none.demo"), "--headless"}, 2, true},
      {"unknown option", {"--frobnicate"}, 2, true},
      {"unwritable trace",
       {"--playback", demoPath("first_frame.demo"), "--headless", "--trace", folder.path("no/t")},
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = runBinary(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    if (c.messageExpected) {
      EXPECT_EQ(result.err.rfind("tangleburr: ", 0), 0U) << result.err;
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(Process, ABadDemoGivesOneLineOnStandardError) {
  ScratchFolder folder;
  writeFile(folder.path("bad.demo"), "TANGLEBURR-DEMO 1\ntime-of-day 1\nkey 0 57\n");
  const ProcessResult result =
      runBinary({"--playback", folder.path("bad.demo"), "--headless", "--trace", "-"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "") << "no trace starts";
  EXPECT_EQ(result.err.rfind("tangleburr: " + folder.path("bad.demo") + ":3: ", 0), 0U)
      << result.err;
  EXPECT_EQ(lineCount(result.err), 1);
}

// Endless devices are no demo: refused at their first byte, not read until memory runs out.
TEST(Process, AnEndlessDeviceIsRefusedAtItsFirstByte) {
  for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    ProcessSetup setup;
    setup.addressSpaceLimit = 1L << 30;
    const ProcessResult result =
        runProcess(TANGLEBURR_BINARY, {"--playback", device, "--headless"}, setup);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tangleburr: " + device + ":1: ", 0), 0U) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
  }
}

// An input that never ends, as from `yes`, is read as far as the most that a demo may hold and
// refused there, naming the line, in little address space too (300 MB, as under ulimit -v).
TEST(Process, AnEndlessDemoIsRefusedAtTheLargestDemo) {
  const std::string start = "TANGLEBURR-DEMO 1\ntime-of-day 1\n";
  struct Case {
    std::string piece;
    long addressSpace;
  };
  const Case cases[] = {
      {"key 1 185\n", 1L << 30}, {"#\n", 1L << 30}, {"key 1 185\n", 300000L * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece + " in " + std::to_string(c.addressSpace) + " bytes");
    ScratchFolder folder;
    const std::string fifo = folder.path("endless");
    ASSERT_TRUE(makeFifo(fifo));
    // The guard ends the input if the program reads on past the limit.
    const EndlessWriter writer(fifo, start, c.piece, {}, 3 * records::kLargestDemo);
    ProcessSetup setup;
    setup.addressSpaceLimit = c.addressSpace;
    const ProcessResult result =
        runProcess(TANGLEBURR_BINARY, {"--playback", fifo, "--headless"}, setup);
    // The line that holds the first byte past the limit.
    const std::size_t line = 3 + (records::kLargestDemo - start.size()) / c.piece.size();
    EXPECT_EQ(result.status, 2);
    const std::string said = "tangleburr: " + fifo + ":" + std::to_string(line) +
                             ": the demo goes on past 67108864 bytes, the most that a demo may "
                             "hold\n";
    EXPECT_EQ(withoutWaitLine(result.err), said);
  }
}

// Out of memory anywhere is one line and status 1, not an abort: here a demo within the limit
// in an address space too small for its events.
TEST(Process, OutOfMemoryIsOneLineAndStatusOne) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than a limit would leave";
  }
  ScratchFolder folder;
  const std::string fifo = folder.path("large");
  ASSERT_TRUE(makeFifo(fifo));
  // 60 MiB of events, some 8 million: 60 MB in memory, and more while their list grows.
  const EndlessWriter writer(fifo, "TANGLEBURR-DEMO 1\ntime-of-day 1\n", "key 1 0\n", {},
                             std::size_t{60} << 20);
  ProcessSetup setup;
  setup.addressSpaceLimit = 64L << 20;
  const ProcessResult result =
      runProcess(TANGLEBURR_BINARY, {"--playback", fifo, "--headless"}, setup);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(withoutWaitLine(result.err), "tangleburr: out of memory\n");
}

TEST(Process, HelpAndVersionPrintToStandardOutput) {
  const ProcessResult help = runBinary({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("--playback FILE"), std::string::npos) << help.out;
  const ProcessResult version = runBinary({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("tangleburr ", 0), 0U) << version.out;
}

TEST(Process, ATraceThatCannotReachStandardOutputFailsTheRun) {
  for (const Stream output : {Stream::closed, Stream::devFull}) {
    SCOPED_TRACE(output == Stream::closed ? "standard output closed" : "standard output full");
    const ProcessResult result =
        runBinary({"--playback", demoPath("steering.demo"), "--headless", "--trace", "-"},
                  Stream::devNull, output);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("tangleburr: ", 0), 0U) << result.err;
    EXPECT_EQ(lineCount(result.err), 1) << result.err;
  }
}

// With the trace on standard output and an unwritable screenshot, the run never starts: not a
// single trace line appears.
TEST(Process, AnUnwritableOutputStopsTheRunBeforeAnyTraceLine) {
  ScratchFolder folder;
  const ProcessResult result =
      runBinary({"--playback", demoPath("steering.demo"), "--headless", "--trace", "-",
                 "--screenshot", folder.path("missing/shot.png")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(folder.path("missing/shot.png")), std::string::npos) << result.err;
  EXPECT_TRUE(folder.entries().empty());
}

TEST(Process, TheKernelsNamedInTheEnvironmentGiveTheSameTrace) {
  // Every table (and a CRC named after it) plays the demo to the same trace; a name that is
  // unknown is reported once on standard error and changes nothing else.
  const std::vector<std::string> arguments = {"--playback", demoPath("eat_and_hit_body.demo"),
                                              "--headless", "--trace", "-"};
  const ProcessResult reference = runBinary(arguments);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const struct {
    const char* value;
    const char* reported;  // nullptr: nothing on standard error
  } cases[] = {
      {"portable", nullptr},
      {"baseline,zlib", nullptr},
      {"portable,libdeflate", nullptr},
      {"mmx", "TANGLEBURR_KERNELS=mmx: no such table ("},
      {"baseline,md5", "TANGLEBURR_KERNELS=baseline,md5: no such CRC ("},
  };
  for (const auto& c : cases) {
    ProcessSetup setup;
    setup.runner = {"env", std::string("TANGLEBURR_KERNELS=") + c.value};
    const ProcessResult result = runProcess(TANGLEBURR_BINARY, arguments, setup);
    EXPECT_EQ(result.status, 0) << c.value;
    EXPECT_TRUE(result.out == reference.out) << c.value << ": the trace differs";
    if (c.reported == nullptr) {
      EXPECT_EQ(result.err, "") << c.value;
    } else {
      EXPECT_EQ(lineCount(result.err), 1) << result.err;
      EXPECT_NE(result.err.find(c.reported), std::string::npos) << result.err;
    }
  }
}

}  // namespace
}  // namespace tangleburr::cli_test
