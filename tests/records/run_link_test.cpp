// The shared run link: a demo's text goes through raw DEFLATE and URL-safe base64 and comes back
// as the same demo, from the whole address or the fragment alone; a link that is not one is
// refused with a message; and a busy run of three minutes fits in 8,000 characters.

#include "records/run_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "records/demo.h"
#include "records/demo_recorder.h"
#include "services/program_exit.h"
#include "services/services.h"
#include "tools/make_demo/demo_bots.h"

namespace tangleburr::records {
namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every demo of the repository: the hand-written ones, the expected ones, the attract demo.
std::vector<std::filesystem::path> repositoryDemos() {
  std::vector<std::filesystem::path> demos;
  const std::filesystem::path top(TANGLEBURR_SOURCE_DIR);
  for (const char* folder : {"tests/cli/demos", "tests/expected", "packaging/demos"}) {
    for (const auto& entry : std::filesystem::directory_iterator(top / folder)) {
      if (entry.path().extension() == ".demo") {
        demos.push_back(entry.path());
      }
    }
  }
  return demos;
}

TEST(RunLink, HoldsEveryDemoWholeInEitherForm) {
  const auto demos = repositoryDemos();
  ASSERT_GE(demos.size(), 5U);
  for (const auto& path : demos) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = readText(path);
    const std::string fragment = encodeRunLink(text);
    ASSERT_EQ(fragment.rfind("#run=", 0), 0U);
    EXPECT_EQ(fragment.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 5),
              std::string::npos)
        << "only URL-safe base64, no padding";
    const std::string wanted = formatDemo(parseDemo(text, "demo"));
    for (const std::string& link :
         {fragment, "https://tangleburr.example/play/?pace=60" + fragment, fragment + "&t=5"}) {
      EXPECT_EQ(formatDemo(readRunLink(link)), wanted);
      EXPECT_EQ(runLinkText(link), text);
    }
    EXPECT_TRUE(isRunLink(fragment));
    EXPECT_FALSE(isRunLink(path.string()));
  }
}

// Made by Python's zlib (level 9, raw) and base64.urlsafe_b64encode, padding taken off: the
// form is the standard one, not merely one that this reader reads back.
TEST(RunLink, ReadsALinkMadeByAnotherEncoder) {
  const std::string text =
      readText(std::string(TANGLEBURR_SOURCE_DIR) + "/tests/cli/demos/steering.demo");
  const std::string link =
      "#run=fZDNbsIwEITveYqRuJIKXGgQPbUq6qU_EqIPYOJNbBFsZDukvH3XTlt66sVa2zOzu9_"
      "u4e35ZfP4sd2WT5vXd8yL"
      "CXa9twHSKkRNiPkWtYyQnuCp6QOpe0hEUx8wmKhdz3-wNGB_iUkiVcjeTsZaQ7bS2JsimiOVrimVvHCbA_"
      "GJZcX9NOuNbe"
      "FNq-MaHTURg-s7xUln8oGmMK11ntS3q1rmQqASf-z9aQ3lBvufd4HVLBfLFDJhUUcyEFyT5-"
      "1PvKN3Q5bcQcxGcYWqysU"
      "q2Se8a9374Hy57xwjyJZ1DjgxHvP5y652itK3OTNH1xK_-"
      "elINbG7gkrCcbkZhFj8lHnGv7mdswRjr3BH5Tyb0mBHp0xjy"
      "CdHCAiRGAKsi5oRjWKBhSiIJ5zfFl8";
  EXPECT_EQ(runLinkText(link), text);
}

// Each fault in its own words (the page's run_link.js says the same; tests/web checks it).
TEST(RunLink, RefusesWhatIsNotALinkToAGoodDemoNamingTheFault) {
  const std::string good = encodeRunLink("TANGLEBURR-DEMO 1\ntime-of-day 5\nkey 1 57\n");
  const struct {
    std::string link;
    const char* says;
  } cases[] = {
      {"https://tangleburr.example/", "the run link: it holds no #run="},
      {"https://tangleburr.example/#top" + good,
       "the run link: its fragment does not begin with #run="},
      {"#run=", "the run link: it holds nothing after #run="},
      {"#run=&t=5", "the run link: it holds nothing after #run="},
      {"#run=abc$", "the run link: it holds \"$\", which URL-safe base64 does not use"},
      {"#run=abc+/", "the run link: it holds \"+\", which URL-safe base64 does not use"},
      {"#run=QQ==", "the run link: it ends in = padding, which a run link leaves out"},
      {"#run=QQ=x", "the run link: it holds \"=\", which URL-safe base64 does not use"},
      {"#run=abc\xC3\xA9",
       "the run link: it holds \"\xC3\xA9\", which URL-safe base64 does not use"},
      {"#run=abc%C3%A9", "the run link: it holds \"\xC3\xA9\", which URL-safe base64 does not use"},
      {"#run=abc\xE9", "the run link: it holds the byte 0xE9, which URL-safe base64 does not use"},
      {"#run=ab\td", "the run link: it holds the byte 0x09, which URL-safe base64 does not use"},
      {"#run=ab%20d", "the run link: it holds a space, which URL-safe base64 does not use"},
      {"#run=ab%2", "the run link: it holds \"%\", which URL-safe base64 does not use"},
      {"#run=a", "the run link: its text ends in the middle of a byte"},
      {"#run=abcde", "the run link: its text ends in the middle of a byte"},
      {good.substr(0, good.size() - 4), "the run link: its DEFLATE data end too soon"},
      {"#run=____", "the run link: its text is not raw DEFLATE data"},
      {encodeRunLink("hello\n"), "the run link:1: "},
      {encodeRunLink(""), "the run link:1: empty"},
      {good + "AAAA", "the run link: bytes follow the end of its DEFLATE data"},
      // A small link that inflates past the largest demo: refused as a file of that size is.
      {encodeRunLink("TANGLEBURR-DEMO 1\ntime-of-day 5\n" + std::string(kLargestDemo, '\n')),
       "the run link:67108835: the demo goes on past 67108864 bytes, the most that a demo may "
       "hold"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.link.substr(0, 200));
    try {
      readRunLink(entry.link);
      ADD_FAILURE() << "accepted";
    } catch (const DemoError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(entry.says, 0), 0U) << error.what();
    }
  }
}

// %XX escapes are the characters they stand for, as a browser may write a fragment; an address
// is refused for a link when it has a fragment of its own.
TEST(RunLink, ReadsEscapesAndRefusesAnAddressWithAFragment) {
  const std::string text = "TANGLEBURR-DEMO 1\ntime-of-day 5\nkey 1 57\n";
  const std::string fragment = encodeRunLink(text);
  std::string escaped = "#run=";
  for (const char c : fragment.substr(5)) {
    escaped += c == '-' ? std::string("%2d") : c == '_' ? std::string("%5F") : std::string(1, c);
  }
  EXPECT_EQ(runLinkText(escaped), text);
  EXPECT_EQ(runLinkAddressProblem("https://tangleburr.example/play/?pace=30"), std::nullopt);
  for (const std::string address : {"https://tangleburr.example/#top", "https://x/#"}) {
    const auto problem = runLinkAddressProblem(address);
    ASSERT_TRUE(problem.has_value()) << address;
    EXPECT_NE(problem->find("has a fragment of its own"), std::string::npos) << *problem;
  }
}

// Written a piece at a time, the link is the one of the whole text.
TEST(RunLink, TheWriterTakesTheTextInPieces) {
  const std::string text =
      readText(std::string(TANGLEBURR_SOURCE_DIR) + "/tests/expected/past_100th_food.demo");
  RunLinkWriter writer;
  for (std::size_t at = 0; at < text.size(); at += 1000) {
    writer.feed(std::string_view(text).substr(at, 1000));
  }
  const std::string fragment = writer.finish();
  EXPECT_EQ(runLinkText(fragment), text);
}

// A run of three minutes at the pace of 60 (10,800 ticks) by the chasing bot, which turns every
// few ticks: its link, with a page address of 60 characters in front, is at most 8,000 long.
TEST(RunLink, ABusyThreeMinuteRunFitsInEightThousandCharacters) {
  demo_maker::ChaseBot bot;
  demo_maker::BotHost host(bot, 43200.0F, 10801);
  DemoRecorder recorder(host);
  auto state = std::make_unique<game::GameState>();
  auto display = std::make_unique<services::DisplayState>();
  services::Services services(recorder, *display);
  bot.seeGenerator(&services.randomState);
  try {
    game::runProgram(*state, services, &host);
  } catch (const services::ProgramExit&) {
  }
  const std::string text = formatDemo(recorder.finish(false));
  const std::string link = encodeRunLink(text);
  RecordProperty("demo_bytes", static_cast<int>(text.size()));
  RecordProperty("link_characters", static_cast<int>(link.size()));
  EXPECT_LE(60 + link.size(), 8000U) << text.size() << " bytes of demo";
  std::cout << "three minutes: " << text.size() << " bytes of demo, " << link.size()
            << " characters of link\n";
}

}  // namespace
}  // namespace tangleburr::records
