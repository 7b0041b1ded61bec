// Demo files that break the format are refused before the run, with status 2 and one line on
// standard error naming the file and the line; harmless spellings are read as the plain form.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli_support.h"
#include "records/demo.h"

namespace tangleburr::cli_test {
namespace {

const std::string kHeader = "TANGLEBURR-DEMO 1\n";
const std::string kTime = "time-of-day 100\n";
// Fifty nines overflow a 64-bit integer, so the cases built on this check that an oversized number
// is refused and not wrapped back into range.
const std::string kDigits50(50, '9');

struct BadDemo {
  const char* name;
  std::string contents;
  int line;
};

// A NUL inside a plain string literal would end the std::string made from it, so the NUL is added
// through the count constructor.
std::string withNul(const std::string& before, const std::string& after) {
  return before + std::string(1, '\0') + after;
}

// The table must stay below kHeader, kTime and kDigits50: they are built at start-up in the order
// written, and the cases copy them. Limits are tested one step outside. A "#" and 4096 more
// characters make 4097, as do the 8 characters of "key 1 57" and 4089 spaces. Single-precision
// values near 86400 lie 1/128 apart, so 86399.9961, just above the midpoint 86399.99609375, rounds
// up to 86400 and is refused. The binary junk is split after \x7f because the E that follows would
// be read as another hexadecimal digit.
const BadDemo kBadDemos[] = {
    {"empty file", "", 1},
    {"wrong version", "TANGLEBURR-DEMO 2\n" + kTime, 1},
    {"header in lower case", "tangleburr-demo 1\n" + kTime, 1},
    {"header with an extra field", "TANGLEBURR-DEMO 1 x\n" + kTime, 1},
    {"blank line before the header", "\n" + kHeader + kTime, 1},
    {"comment before the header", "# a demo\n" + kHeader + kTime, 1},
    {"binary junk",
     "\x7f"
     "ELF\x02\x01\x01\n",
     1},
    {"header only", kHeader, 1},
    {"key before the time of day", kHeader + "key 1 57\n", 2},
    {"time of day without a value", kHeader + "time-of-day\n", 2},
    {"time of day with two values", kHeader + "time-of-day 5 6\n", 2},
    {"time of day 86400", kHeader + "time-of-day 86400\n", 2},
    {"time of day above the largest", kHeader + "time-of-day 86399.9961\n", 2},
    {"negative time of day", kHeader + "time-of-day -1\n", 2},
    {"signed time of day", kHeader + "time-of-day +1\n", 2},
    {"time of day with an exponent", kHeader + "time-of-day 1e3\n", 2},
    {"time of day without whole digits", kHeader + "time-of-day .5\n", 2},
    {"time of day without fraction digits", kHeader + "time-of-day 5.\n", 2},
    {"time of day of 50 digits", kHeader + "time-of-day " + kDigits50 + "\n", 2},
    {"a second time of day", kHeader + kTime + "time-of-day 5\n", 3},
    {"tick 0", kHeader + kTime + "key 0 57\n", 3},
    {"tick 2147483648", kHeader + kTime + "key 2147483648 57\n", 3},
    {"tick of 50 digits", kHeader + kTime + "key " + kDigits50 + " 57\n", 3},
    {"negative tick", kHeader + kTime + "key -1 57\n", 3},
    {"signed tick", kHeader + kTime + "key +1 57\n", 3},
    {"tick with an exponent", kHeader + kTime + "key 1e3 57\n", 3},
    {"byte 256", kHeader + kTime + "key 1 256\n", 3},
    {"byte of 50 digits", kHeader + kTime + "key 1 " + kDigits50 + "\n", 3},
    {"negative byte", kHeader + kTime + "key 1 -1\n", 3},
    {"hexadecimal byte", kHeader + kTime + "key 1 0x39\n", 3},
    {"key without a byte", kHeader + kTime + "key 1\n", 3},
    {"key with an extra field", kHeader + kTime + "key 1 57 0\n", 3},
    {"decreasing tick", kHeader + kTime + "key 5 57\nkey 4 57\n", 4},
    {"unknown word", kHeader + kTime + "press 1 57\n", 3},
    {"word in upper case", kHeader + kTime + "KEY 1 57\n", 3},
    {"line after end", kHeader + kTime + "end 5\nkey 6 57\n", 4},
    {"second end", kHeader + kTime + "end 5\nend 6\n", 4},
    {"end before the last key's tick", kHeader + kTime + "key 5 57\nend 4\n", 4},
    {"end 0", kHeader + kTime + "end 0\n", 3},
    {"end with an extra field", kHeader + kTime + "end 5 6\n", 3},
    {"line of 4097 characters", kHeader + kTime + "#" + std::string(4096, 'x') + "\n", 3},
    {"key line padded to 4097", kHeader + kTime + "key 1 57" + std::string(4089, ' ') + "\n", 3},
    {"NUL in a key line", withNul(kHeader + kTime + "key 1 5", "7\n"), 3},
    {"NUL in a comment", withNul(kHeader + kTime + "# a", "b\n"), 3},
    {"non-ASCII in a comment", kHeader + kTime + "# caf\xc3\xa9\n", 3},
    {"byte 127", kHeader + kTime + "key 1 57\x7f\n", 3},
    {"CR not before LF", kHeader + kTime + "key 1\r57\n", 3},
    {"two CRs before LF", kHeader + kTime + "key 1 57\r\r\n", 3},
    {"form feed", kHeader + kTime + "\f\n", 3},
    {"fourth line bad after comments", kHeader + "# c\n\n" + kTime + "keyy 1 57\n", 5},
};

// GoogleTest finds this through BadDemo's namespace, so it must stay there; without it, a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const BadDemo& demo, std::ostream* out) { *out << demo.name; }

class BadDemoTest : public testing::TestWithParam<BadDemo> {};

TEST_P(BadDemoTest, IsRefusedWithOneLineNamingFileAndLineAndNoOutput) {
  ScratchFolder folder;
  const std::string demo = folder.path("bad.demo");
  writeFile(demo, GetParam().contents);
  // The trace and the screenshot are asked for so that the folder check at the end can prove that
  // neither was created.
  const RunResult result = runApp({"--playback", demo, "--headless", "--trace",
                                   folder.path("trace"), "--screenshot", folder.path("shot.png")});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  const std::string prefix = "tangleburr: " + demo + ":" + std::to_string(GetParam().line) + ": ";
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // message begins with the prefix.
  EXPECT_EQ(result.err.rfind(prefix, 0), 0U) << result.err;
  // The extra 1 stands for the closing LF: at least one character of explanation must come between
  // the prefix and it.
  EXPECT_GT(result.err.size(), prefix.size() + 1) << "says what is wrong";
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(result.err.back(), '\n');
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"bad.demo"}) << "no output written";
}

// GoogleTest allows only letters, digits and underscores in these names, and they must be unique,
// so two cases must not differ in punctuation alone. "CR not before LF" becomes CR_not_before_LF.
INSTANTIATE_TEST_SUITE_P(Demos, BadDemoTest, testing::ValuesIn(kBadDemos),
                         [](const testing::TestParamInfo<BadDemo>& param) {
                           std::string name = param.param.name;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

// A demo is read a piece at a time; where the pieces end must not matter, to the message.
TEST(BadDemoFile, ReadByteByByteIsRefusedTheSame) {
  for (const BadDemo& demo : kBadDemos) {
    SCOPED_TRACE(demo.name);
    std::string whole;
    try {
      records::parseDemo(demo.contents, "bad.demo");
    } catch (const records::DemoError& error) {
      whole = error.what();
    }
    std::string bytewise;
    try {
      records::DemoParser parser("bad.demo");
      for (const char c : demo.contents) {
        parser.feed(std::string_view(&c, 1));
      }
      // Faults that show only when the input ends need this call; the empty demo gets here without
      // a single feed.
      parser.finish();
    } catch (const records::DemoError& error) {
      bytewise = error.what();
    }
    // Had neither way of reading thrown, both messages would be empty and compare equal, so the
    // whole reading must be shown to have failed.
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(bytewise, whole);
  }
}

// The most that a demo may hold is read; one byte more (an LF even, in a piece of its own) is
// refused, naming the line that it would end.
TEST(BadDemoFile, OneByteBeyondTheLargestDemoIsRefused) {
  std::string largest = kHeader + kTime + "key 1 57\n";
  // Exactly 100 bytes with its LF, which fills the demo quickly without adding events.
  const std::string comment = "#" + std::string(98, '-') + "\n";
  while (largest.size() + comment.size() <= records::kLargestDemo) {
    largest += comment;
  }
  // The last comment takes up what is left and has no LF. The first three lines are 43 bytes, so
  // with a limit of 67108864 the loop adds 671088 comments and leaves 21 bytes: a "#" and 20
  // dashes. At least one byte must be left over, or the unsigned subtraction would wrap around.
  largest += "#" + std::string(records::kLargestDemo - largest.size() - 1, '-');
  ASSERT_EQ(largest.size(), records::kLargestDemo);
  // One more than the LFs, since the last line is still open; it is the line that the extra LF
  // would end.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(largest.begin(), largest.end(), '\n')) + 1;
  EXPECT_EQ(records::parseDemo(largest, "large.demo").events.size(), 1U);
  records::DemoParser parser("large.demo");
  // Stands outside the try block on purpose: a demo of exactly the largest size must be taken, and
  // an exception here fails the test.
  parser.feed(largest);
  try {
    parser.feed("\n");
    ADD_FAILURE() << "read past the largest demo";
  } catch (const records::DemoError& error) {
    EXPECT_EQ(std::string(error.what()),
              "large.demo:" + std::to_string(lines) +
                  ": the demo goes on past 67108864 bytes, the most that a demo may hold");
  }
}

TEST(BadDemoFile, AMissingFileOrAFolderIsRefusedNamingIt) {
  ScratchFolder folder;
  for (const std::string& path : {folder.path("missing.demo"), folder.path("")}) {
    SCOPED_TRACE(path);
    const RunResult result =
        runApp({"--playback", path, "--headless", "--trace", folder.path("trace")});
    EXPECT_EQ(result.status, 2);
    // No line number follows the path here, unlike the refusals of bad contents, because no line
    // was ever read.
    EXPECT_EQ(result.err.rfind("tangleburr: " + path + ": ", 0), 0U) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(folder.entries().empty());
  }
}

// Each of these is the same run as the plain form; the trace must not differ.
TEST(DemoSpelling, CommentsBlanksAndLineEndsDoNotChangeTheRun) {
  // Byte 185 is the release of key 57 (57 + 128), so the run holds two presses and one release.
  const std::string plain = kHeader + kTime + "key 1 57\nkey 1 185\nkey 3 72\nend 6\n";
  struct Spelling {
    const char* name;
    std::string contents;
  };
  // Each entry must keep the same events as the plain form. The commented-out "#key 2 1" would
  // press Escape at tick 2 if it were read. The entry with a CR has 4097 characters before its LF
  // and still passes, so the CR of a line end does not count towards the 4096.
  const Spelling spellings[] = {
      {"CRLF line ends",
       "TANGLEBURR-DEMO 1\r\ntime-of-day 100\r\nkey 1 57\r\nkey 1 185\r\nkey 3 72\r\nend 6\r\n"},
      {"comments and blank lines",
       kHeader + "# recorded by hand\n\n" + kTime +
           "   # indented comment\n \t\nkey 1 57\n"
           "#key 2 1\nkey 1 185\n\nkey 3 72\nend 6\n# after the end\n\n"},
      {"blanks and tabs",
       " TANGLEBURR-DEMO\t1 \n\ttime-of-day   100\t\nkey\t1 57\n  key 1  185  \n"
       "key 3 72\nend\t6\n"},
      {"no final line end", kHeader + kTime + "key 1 57\nkey 1 185\nkey 3 72\nend 6"},
      {"leading zeros",
       kHeader + "time-of-day 0100.000\nkey 001 057\nkey 1 185\nkey 03 72\nend 06\n"},
      {"a comment of 4096 characters",
       kHeader + kTime + "#" + std::string(4095, 'x') + "\nkey 1 57\nkey 1 185\nkey 3 72\nend 6\n"},
      {"4096 characters and a CR", kHeader + kTime + "#" + std::string(4095, 'x') +
                                       "\r\nkey 1 57\nkey 1 185\nkey 3 72\nend 6\n"},
  };
  ScratchFolder folder;
  writeFile(folder.path("plain.demo"), plain);
  ASSERT_EQ(runApp({"--playback", folder.path("plain.demo"), "--headless", "--trace",
                    folder.path("plain.trace")})
                .status,
            0);
  const std::string expected = readFile(folder.path("plain.trace"));
  // Makes sure that the reference run really got as far as tick 5; otherwise two traces cut short
  // could agree and prove nothing.
  ASSERT_NE(expected.find("tick 5 "), std::string::npos);
  for (const Spelling& spelling : spellings) {
    SCOPED_TRACE(spelling.name);
    writeFile(folder.path("other.demo"), spelling.contents);
    const RunResult result = runApp({"--playback", folder.path("other.demo"), "--headless",
                                     "--trace", folder.path("other.trace")});
    // Has to stop the test at a failure, because other.trace is reused and the next line could
    // otherwise compare the trace of an earlier spelling. The traces are compared whole, so they
    // must not depend on the demo's file name.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder.path("other.trace")), expected);
  }
}

TEST(DemoSpelling, TimesOfDayUpToTheLargestSinglePrecisionValueAreAccepted) {
  ScratchFolder folder;
  // The largest single-precision value below 86400 is 86399.9921875. The last entry, 86399.996,
  // lies just under the midpoint to 86400 and so still rounds down to it.
  for (const char* value : {"0", "0.0", "86399.99", "86399.9922", "86399.9921875", "86399.996"}) {
    SCOPED_TRACE(value);
    // A header and a time of day are a complete demo; neither a key nor an end line is required.
    writeFile(folder.path("edge.demo"), kHeader + "time-of-day " + value + "\n");
    const RunResult result = runApp(
        {"--playback", folder.path("edge.demo"), "--headless", "--trace", folder.path("trace")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder.path("trace")).rfind("game 1 ", 0), 0U);
  }
  // The two spellings round to the same single-precision value: the same game.
  writeFile(folder.path("a.demo"), kHeader + "time-of-day 86399.99\n");
  writeFile(folder.path("b.demo"), kHeader + "time-of-day 86399.9922\n");
  runApp({"--playback", folder.path("a.demo"), "--headless", "--trace", folder.path("a.trace")});
  runApp({"--playback", folder.path("b.demo"), "--headless", "--trace", folder.path("b.trace")});
  // Equal traces show that the time takes effect as the rounded value, 86399.9921875 for both, and
  // not as the digits written.
  EXPECT_EQ(readFile(folder.path("a.trace")), readFile(folder.path("b.trace")));
}

}  // namespace
}  // namespace tangleburr::cli_test
