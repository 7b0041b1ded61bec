#pragma once
// Sending a run to a score board that the player named (tangleburr-board, docs/board.md): the
// board's address as the player gives it, the request that submits a run, and what the board's
// answer says, in short lines for the overlay. Nothing here opens a connection: the window's
// client (hosts/window/board_client.h) does, on a thread of its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tangleburr::hosts {

// A board's address: http:// or https://, a host name or address, a port if not the scheme's,
// and the path the board is served under (empty for its root). No user, query or fragment.
struct BoardAddress {
  bool secure = false;  // https
  std::string host;     // as given, an IPv6 address without its brackets
  int port = 80;
  std::string path;  // "" or "/..." without a '/' at the end
  // "http://host:port" (brackets round an IPv6 address), what an HTTP client connects to.
  std::string origin() const;
  // The whole address, as the settings file keeps it and messages show it.
  std::string text() const;
  bool operator==(const BoardAddress&) const = default;
};

// The longest address kept: a board's address is short.
inline constexpr std::size_t kLongestBoardAddress = 256;

// The address, or nothing with `problem` saying why it is none ("takes http://HOST[:PORT]...").
std::optional<BoardAddress> parseBoardAddress(std::string_view text,
                                              std::string* problem = nullptr);

// The path and query that submit a run: POST it with the demo's text as the body.
std::string submissionTarget(const BoardAddress& board, std::string_view player);

// What came of one submission, for the player.
struct SubmissionOutcome {
  bool accepted = false;           // the board stored it (its answer's status was 201)
  std::vector<std::string> lines;  // short lines for the overlay (at most 36 characters each)
  std::string message;             // one line for the terminal
};

// The board answered with `status` and `body` (docs/board.md: 201 and the run's id and signed
// verdict, else {"error": "..."}).
SubmissionOutcome boardAnswered(const BoardAddress& board, int status, std::string_view body);
// No answer came: `why` says what went wrong ("connection refused", "timed out").
SubmissionOutcome boardUnreachable(const BoardAddress& board, std::string_view why);

// The value of a top-level or nested field `name` of a JSON object, the first that the text
// holds: a string's text (unescaped; \u escapes beyond ASCII become '?') or a number's or
// word's characters. Enough for a board's answer, not a JSON reader.
std::optional<std::string> jsonField(std::string_view json, std::string_view name);

}  // namespace tangleburr::hosts
