// --verify and --check-verdict by the real program: the verdict's CRCs are those of the trace
// and the screenshot that --playback writes for the same demo, from a file or a run link; a bad
// demo and a replay past a limit end with status 2 and the program's message; a signed verdict
// holds, and a changed field or another key does not.

#include "records/verdict.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli_support.h"
#include "records/crc32.h"
#include "records/run_link.h"
#ifdef TANGLEBURR_HAVE_SODIUM
#include "records/verdict_signature.h"
#endif

namespace tangleburr::cli_test {
namespace {

// Runs the built program as a child process in each test and judges it by its exit status and by
// what it writes to standard output, standard error and the files it is given. What a verdict
// should say comes from a second run in another mode, or from the records functions called in the
// test itself. Demos are read from the source tree, while files made on the way go into a
// ScratchFolder. The signature test is built only with TANGLEBURR_HAVE_SODIUM: it signs a line
// that --verify printed and hands it back to --check-verdict.
ProcessResult run(const std::vector<std::string>& arguments) {
  return runProcess(TANGLEBURR_BINARY, arguments);
}

struct ExpectedCase {
  std::string name;
  std::string demo;
};

// The expected runs' cases (tests/expected/cases.txt), their demos as full paths.
std::vector<ExpectedCase> expectedCases() {
  const std::string top = TANGLEBURR_SOURCE_DIR;
  // If the file cannot be opened, the first getline fails and the list stays empty; the count
  // asserted by the test that loops over the cases catches that.
  std::ifstream file(top + "/tests/expected/cases.txt");
  std::vector<ExpectedCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream fields(line);
    ExpectedCase one;
    // Fields are split at white space, so neither a name nor a demo path may contain a space;
    // whatever follows the second field is ignored.
    fields >> one.name >> one.demo;
    one.demo = top + "/" + one.demo;
    cases.push_back(one);
  }
  return cases;
}

// The text of a string field of the one-line JSON object, or "" when it has none.
std::string field(const std::string& json, const std::string& name) {
  // The key includes the value's opening quote, so a number field such as rules is never found,
  // and there must be no space around the colon.
  const std::string key = "\"" + name + "\":\"";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t from = at + key.size();
  // The value ends at the next quote, so it must hold no escaped one. In {"trace_crc":"0a1b2c3d"}
  // the key is found at 1 and is 13 long, so from is 14; the closing quote is at 22, which gives 8
  // characters.
  return json.substr(from, json.find('"', from) - from);
}

std::string crcHex(const std::string& bytes) {
  // Eight hex digits and the terminating null. The format pads with zeros on the left, so 0x1a2b
  // becomes 00001a2b.
  char text[9];
  std::snprintf(
      text, sizeof text, "%08x",
      records::portableCrc32(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return text;
}

TEST(Verify, TheVerdictsCrcsAreThoseOfThePlaybacksTraceForEveryExpectedRun) {
  const auto cases = expectedCases();
  // Without a minimum, an empty or unread list would let the loop below pass without checking
  // anything.
  ASSERT_GE(cases.size(), 9U);
  ScratchFolder folder;
  for (const ExpectedCase& one : cases) {
    SCOPED_TRACE(one.name);
    const std::string screenshot = folder.path(one.name + ".png");
    // The trace goes to standard output, where its CRC is taken over every byte, so a stray line
    // printed there by --playback would make the test fail.
    const ProcessResult traced =
        run({"--playback", one.demo, "--headless", "--trace", "-", "--screenshot", screenshot});
    ASSERT_EQ(traced.status, 0) << traced.err;
    const ProcessResult verified = run({"--verify", one.demo});
    ASSERT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.err, "");
    // This has to come before the one-line check: for empty output, find gives npos and size() - 1
    // wraps round to the same value, so the two would compare equal.
    ASSERT_FALSE(verified.out.empty());
    EXPECT_EQ(verified.out.find('\n'), verified.out.size() - 1) << "one line";
    EXPECT_EQ(field(verified.out, "trace_crc"), crcHex(traced.out));
    // The CRC is asked of the decoded picture, not of the bytes of the PNG file.
    EXPECT_EQ(field(verified.out, "screen_crc"), decodePng(readFile(screenshot)).crcHex());
    // The closing brace makes rules the last field and keeps a version 1 from matching a 12.
    EXPECT_NE(verified.out.find("\"rules\":" + std::to_string(records::kRulesVersion) + "}"),
              std::string::npos)
        << verified.out;
  }
}

TEST(Verify, ARunLinkGetsTheVerdictOfItsDemo) {
  const std::string demo = TANGLEBURR_SOURCE_DIR "/tests/expected/past_100th_food.demo";
  const std::string link = "https://tangleburr.example/" + records::encodeRunLink(readFile(demo));
  const ProcessResult fromFile = run({"--verify", demo});
  const ProcessResult fromLink = run({"--verify", link});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  ASSERT_EQ(fromLink.status, 0) << fromLink.err;
  EXPECT_EQ(fromLink.out, fromFile.out);
  // Two outputs that both lack the field would also be equal, so one of them is checked to have a
  // CRC.
  EXPECT_NE(field(fromFile.out, "trace_crc"), "");
}

// A demo that --playback refuses is refused by --verify with the same line and status.
TEST(Verify, ABadDemoEndsWithStatus2AndThePlaybacksMessage) {
  ScratchFolder folder;
  const struct {
    const char* name;
    std::string contents;
  } kBad[] = {
      {"not a demo", "hello\n"},
      {"a tick of 0", "TANGLEBURR-DEMO 1\ntime-of-day 100\nkey 0 57\n"},
      {"no time of day", "TANGLEBURR-DEMO 1\n# played pace 60\nkey 1 57\n"},
  };
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.name);
    // Both runs get the same path, so a message that names the file can still be the same in both.
    const std::string path = folder.path("bad.demo");
    writeFile(path, bad.contents);
    const ProcessResult played = run({"--playback", path, "--headless"});
    const ProcessResult verified = run({"--verify", path});
    EXPECT_EQ(verified.status, 2);
    EXPECT_EQ(verified.out, "");
    EXPECT_EQ(played.status, 2);
    EXPECT_EQ(verified.err, played.err);
  }
  const ProcessResult missing = run({"--verify", folder.path("missing.demo")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.demo"), std::string::npos) << missing.err;
}

TEST(Verify, AReplayPastTheTickLimitEndsWithStatus2) {
  const std::string demo = TANGLEBURR_SOURCE_DIR "/tests/expected/past_100th_food.demo";
  // The same demo ends with status 0 in the run link test, so the status 2 here comes from the
  // limit.
  const ProcessResult verified = run({"--verify", demo, "--max-ticks", "100"});
  EXPECT_EQ(verified.status, 2);
  EXPECT_EQ(verified.out, "");
  EXPECT_NE(verified.err.find("past 100 ticks"), std::string::npos) << verified.err;
  EXPECT_EQ(verified.err.find('\n'), verified.err.size() - 1) << "one line";
  // A limit needs --verify.
  EXPECT_EQ(run({"--playback", demo, "--headless", "--max-ticks", "100"}).status, 2);
}

#ifdef TANGLEBURR_HAVE_SODIUM

TEST(CheckVerdict, ABoardsAnswerHoldsAndAChangedFieldOrAnotherKeyDoesNot) {
  ScratchFolder folder;
  const std::string demo = TANGLEBURR_SOURCE_DIR "/tests/expected/past_100th_food.demo";
  const ProcessResult verified = run({"--verify", demo});
  ASSERT_EQ(verified.status, 0) << verified.err;
  // Drops the final newline, leaving the bare object that can be signed and placed inside the
  // answer.
  const std::string verdict = verified.out.substr(0, verified.out.size() - 1);
  const records::BoardKey key = records::BoardKey::generate();
  const records::BoardKey other = records::BoardKey::generate();
  const std::string answer = "{\"id\":7,\"verdict\":" + records::withSignature(verdict, key) +
                             ",\"category\":\"other\",\"daily\":null}";
  const std::string keyFile = folder.path("board.pub");
  writeFile(keyFile, key.publicKeyHex() + "\n");

  std::string changed = answer;  // its best score with a 1 before it
  // 7 is the length of "best": with its quotes and colon, so the digit lands directly before the
  // number: 250 would become 1250. The JSON stays well formed, and the case ends with status 1
  // rather than 2.
  changed.insert(changed.find("\"best\":") + 7, "1");
  std::string unsigned_ = answer;
  unsigned_.erase(unsigned_.find(",\"signature\":"), 142);

  const struct {
    const char* name;
    std::string file;
    std::string key;
    // 1 means that the signature does not match the verdict and key; 2 is for input that cannot be
    // checked, such as a key of four digits.
    int status;
  } kCases[] = {
      {"the board's answer", answer, key.publicKeyHex(), 0},
      {"the verdict alone", records::withSignature(verdict, key) + "\n", key.publicKeyHex(), 0},
      {"the key in a file", answer, keyFile, 0},
      {"a changed score", changed, key.publicKeyHex(), 1},
      {"another board's key", answer, other.publicKeyHex(), 1},
      {"no signature", unsigned_, key.publicKeyHex(), 2},
      {"not a key", answer, "0123", 2},
  };
  for (const auto& one : kCases) {
    SCOPED_TRACE(one.name);
    const std::string path = folder.path("answer.json");
    writeFile(path, one.file);
    const ProcessResult checked = run({"--check-verdict", path, "--board-key", one.key});
    EXPECT_EQ(checked.status, one.status) << checked.err;
    if (one.status == 0) {
      // The message gives the key's hex digits even when --board-key named a file.
      EXPECT_EQ(checked.out, "the verdict holds: signed with the key " + key.publicKeyHex() + "\n");
      EXPECT_EQ(checked.err, "");
    } else {
      EXPECT_EQ(checked.out, "");
      EXPECT_EQ(checked.err.find('\n'), checked.err.size() - 1) << checked.err;
    }
  }
}

#endif

}  // namespace
}  // namespace tangleburr::cli_test
