// tangleburr_run_link as a process: it reads its demo a piece at a time under the program's
// limit and in the program's words, refuses an address that has a fragment of its own, and
// makes a link that the program plays as the file.

#include <gtest/gtest.h>

#include "cli_support.h"
#include "records/demo.h"

namespace tangleburr::cli_test {
namespace {

ProcessResult runTool(const std::vector<std::string>& arguments, const ProcessSetup& setup = {}) {
  return runProcess(TANGLEBURR_RUN_LINK, arguments, setup);
}

TEST(RunLinkTool, MakesALinkThatPlaysAsTheFileAndGivesTheTextBack) {
  ScratchFolder folder;
  const std::string demo = demoPath("second_game.demo");
  const ProcessResult made = runTool({demo, "https://tangleburr.example/?pace=30"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(made.out.rfind("https://tangleburr.example/?pace=30#run=", 0), 0U) << made.out;
  const std::string link = made.out.substr(0, made.out.size() - 1);
  EXPECT_EQ(made.err, std::to_string(link.size()) + " characters\n");
  ASSERT_EQ(runApp({"--playback", demo, "--headless", "--trace", folder.path("file")}).status, 0);
  ASSERT_EQ(runApp({"--playback", link, "--headless", "--trace", folder.path("link")}).status, 0);
  EXPECT_EQ(readFile(folder.path("link")), readFile(folder.path("file")));
  const ProcessResult text = runTool({"--demo", link});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, readFile(demo));
}

// A run's fragment put after an address that has one would be a link that the page does not
// read (it reads a run only from a fragment that begins "#run="): such an address is refused.
TEST(RunLinkTool, RefusesAnAddressWithAFragmentOfItsOwn) {
  for (const std::string address : {"https://tangleburr.example/#top", "https://host/play#"}) {
    SCOPED_TRACE(address);
    const ProcessResult result = runTool({demoPath("second_game.demo"), address});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err.rfind(
            "tangleburr_run_link: the address " + address + " has a fragment of its own (", 0),
        0U)
        << result.err;
  }
}

// Endless devices are refused at their first byte, as the program refuses them, not read until
// memory runs out.
TEST(RunLinkTool, AnEndlessDeviceIsRefusedAtItsFirstByte) {
  for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(device);
    ProcessSetup setup;
    setup.addressSpaceLimit = 1L << 30;
    const ProcessResult result = runTool({device}, setup);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("tangleburr_run_link: " + device + ":1: ", 0), 0U) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

// An input that never ends is read as far as the most that a demo may hold and refused there
// in the program's words, in little address space (300 MB).
TEST(RunLinkTool, AnEndlessDemoIsRefusedAtTheLargestDemo) {
  const std::string start = "TANGLEBURR-DEMO 1\ntime-of-day 1\n";
  const std::string piece = "key 1 185\n";
  ScratchFolder folder;
  const std::string fifo = folder.path("endless");
  ASSERT_TRUE(makeFifo(fifo));
  const EndlessWriter writer(fifo, start, piece, {}, 3 * records::kLargestDemo);
  ProcessSetup setup;
  setup.addressSpaceLimit = 300000L * 1024;
  const ProcessResult result = runTool({fifo}, setup);
  const std::size_t line = 3 + (records::kLargestDemo - start.size()) / piece.size();
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "tangleburr_run_link: " + fifo + ":" + std::to_string(line) +
                            ": the demo goes on past 67108864 bytes, the most that a demo may "
                            "hold\n");
  EXPECT_LT(writer.written(), 2 * records::kLargestDemo);
}

}  // namespace
}  // namespace tangleburr::cli_test
