// A score board's address as the player gives it, and what a board's answers say to the player.

#include "live_host/board_submission.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tangleburr::hosts {
namespace {

TEST(BoardAddress, TakesHttpAndHttpsWithAHostAPortAndAPath) {
  struct Case {
    const char* text;
    std::optional<BoardAddress> address;
    const char* kept;  // text()
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", BoardAddress{false, "127.0.0.1", 8080, ""},
       "http://127.0.0.1:8080/"},
      {"http://board.example/", BoardAddress{false, "board.example", 80, ""},
       "http://board.example/"},
      {"https://board.example", BoardAddress{true, "board.example", 443, ""},
       "https://board.example/"},
      {"https://board.example:8443/runs/", BoardAddress{true, "board.example", 8443, "/runs"},
       "https://board.example:8443/runs"},
      {"http://[::1]:9000/", BoardAddress{false, "::1", 9000, ""}, "http://[::1]:9000/"},
      {"http://localhost:80/", BoardAddress{false, "localhost", 80, ""}, "http://localhost/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = parseBoardAddress(c.text);
    ASSERT_EQ(address, c.address);
    EXPECT_EQ(address->text(), c.kept);
    EXPECT_EQ(parseBoardAddress(address->text()), address) << "what is kept reads back";
  }
  EXPECT_EQ(parseBoardAddress("http://[::1]:9000/")->origin(), "http://[::1]:9000");
  EXPECT_EQ(parseBoardAddress("https://b.example/")->origin(), "https://b.example:443");
}

TEST(BoardAddress, RefusesWhatIsNoBoardsAddress) {
  for (const char* text :
       {"", "board.example", "ftp://board.example/", "http://", "http://:8080/",
        "http://board.example:/", "http://board.example:0/", "http://board.example:65536/",
        "http://board.example:80x/", "http://user:secret@board.example/",
        "http://board.example/?player=ann", "http://board.example/#top", "http://bo ard/",
        "http://board.example/a b", "http://[::1/", "http://[zz]/", "http://b\x01.example/",
        "javascript:alert(1)"}) {
    SCOPED_TRACE(text);
    std::string problem;
    EXPECT_FALSE(parseBoardAddress(text, &problem));
    EXPECT_FALSE(problem.empty());
  }
  EXPECT_FALSE(parseBoardAddress("http://b.example/" + std::string(kLongestBoardAddress, 'a')));
}

TEST(BoardAddress, TheSubmissionGoesUnderTheBoardsPathWithThePlayerEncoded) {
  const BoardAddress board{false, "b.example", 80, "/scores"};
  EXPECT_EQ(submissionTarget(board, ""), "/scores/api/runs");
  EXPECT_EQ(submissionTarget(board, "ann & bo/\xc3\xa9"),
            "/scores/api/runs?player=ann%20%26%20bo%2F%C3%A9");
}

TEST(BoardAnswer, SaysWhatTheBoardMadeOfTheRunInLinesTheOverlayHolds) {
  const BoardAddress board{false, "127.0.0.1", 8080, ""};
  struct Case {
    int status;
    std::string body;
    bool accepted;
    std::vector<std::string> lines;
    std::string message;
  };
  const Case cases[] = {
      {201,
       R"({"id":12,"verdict":{"games":[{"score":3,"ticks":90}],"best":3,"ticks":95},)"
       R"("category":"standard","daily":null})",
       true,
       {"the board kept the run as number 12", "best score 3, standard"},
       "the board at http://127.0.0.1:8080/ kept the run as number 12, best score 3 (standard)"},
      {201,
       R"({"id":7,"verdict":{"best":0},"category":"other","daily_refused":"x"})",
       true,
       {"the board kept the run as number 7", "best score 0, other, not daily"},
       "the board at http://127.0.0.1:8080/ kept the run as number 7, best score 0 (other)"},
      {400,
       R"({"error":"line 3: \"key\" takes a tick"})",
       false,
       {"the board refused the run: line 3:", "\"key\" takes a tick"},
       "the board at http://127.0.0.1:8080/ refused the run (400): line 3: \"key\" takes a tick"},
      {429,
       R"({"error":"too many\u0021 \u00e9"})",
       false,
       {"the board refused the run: too many!", "?"},
       "the board at http://127.0.0.1:8080/ refused the run (429): too many! ?"},
      {502,
       "<html>Bad gateway</html>",
       false,
       {"the board refused the run: it", "answered 502"},
       "the board at http://127.0.0.1:8080/ refused the run (502): it answered 502"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const SubmissionOutcome outcome = boardAnswered(board, c.status, c.body);
    EXPECT_EQ(outcome.accepted, c.accepted);
    EXPECT_EQ(outcome.lines, c.lines);
    EXPECT_EQ(outcome.message, c.message);
    for (const std::string& line : outcome.lines) {
      EXPECT_LE(line.size(), 36U);
    }
  }
}

TEST(BoardAnswer, AnAnswerOfControlCharactersAndLongWordsStaysShortAndPlain) {
  const BoardAddress board{false, "b", 80, ""};
  const SubmissionOutcome outcome = boardAnswered(
      board, 400, "{\"error\":\"\\u001b[31m" + std::string(500, 'x') + "\\n\\t<script>\"}");
  EXPECT_FALSE(outcome.accepted);
  EXPECT_LE(outcome.lines.size(), 4U);
  for (const std::string& line : outcome.lines) {
    EXPECT_LE(line.size(), 36U);
    for (const char c : line) {
      EXPECT_TRUE(c >= ' ' && c <= '~') << line;
    }
  }
  for (const char c : outcome.message) {
    EXPECT_TRUE(c >= ' ' && c <= '~') << outcome.message;
  }
  const SubmissionOutcome unreachable = boardUnreachable(board, "the board cannot be reached");
  EXPECT_FALSE(unreachable.accepted);
  EXPECT_EQ(unreachable.lines,
            (std::vector<std::string>{"the run was not sent: the board", "cannot be reached"}));
}

}  // namespace
}  // namespace tangleburr::hosts
