/*
 * Turns a typed address into a BoardAddress, builds the request target that submits a run there,
 * and turns the board's answer, or the lack of one, into text for the player. origin, text and
 * submissionTarget rely on the form parseBoardAddress leaves: a host without brackets and a path
 * without a trailing slash. Fields of an answer are pulled out by jsonField and then pass through
 * shown, so what the board sent reaches the outcome as printable ASCII of limited length. No state
 * is kept between calls.
 */
#include "live_host/board_submission.h"

#include <algorithm>
#include <charconv>

namespace tangleburr::hosts {
namespace {

// Worded to follow a subject, as the other refusal reasons are, so a caller can put the name of
// the setting in front. One reason below cuts off the first six characters, "takes ", so a change
// to that word must change the cut too.
constexpr const char* kTakes = "takes http://HOST[:PORT][/PATH] or https://...";

bool hostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// A path's characters: printable ASCII but those that would end it or make it a query.
bool pathCharacter(char c) { return c > ' ' && c <= '~' && c != '?' && c != '#' && c != '\\'; }

// At most `most` characters of `text` as the overlay can show it: printable ASCII, '?' else.
std::string shown(std::string_view text, std::size_t most) {
  // `most` must be at least 3, since the ellipsis overwrites the last three characters kept. The
  // cut happens only when a further character turns up, so text of exactly `most` characters stays
  // whole.
  std::string line;
  for (const char c : text) {
    if (line.size() == most) {
      line.replace(most - 3, 3, "...");
      break;
    }
    line += c >= ' ' && c <= '~' ? c : '?';
  }
  return line;
}

// The overlay's lines hold 36 characters; longer text is cut at a blank into more lines.
std::vector<std::string> wrapped(std::string_view text, std::size_t width = 36) {
  std::vector<std::string> lines;
  std::string line;
  std::string word;
  const auto flushWord = [&]() {
    if (word.empty()) {
      return;
    }
    // The 1 is the blank that would join the word to the line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    // A word wider than a line is split hard. The line is empty by now, because such a word cannot
    // have fitted behind anything, so the pieces come out in order and the remainder starts the
    // next line.
    while (word.size() > width) {
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  // The text is limited to three widths (108 characters by default) before it is split, which
  // bounds the number of lines however long the text is.
  for (const char c : shown(text, 3 * width)) {
    if (c == ' ') {
      flushWord();
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to flush it.
  flushWord();
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::string percentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Unsigned, so that a byte above 0x7F shifts to a table index from 0 to 15: 0xC3 becomes
    // "%C3", where a negative char would index before the table.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

}  // namespace

std::string BoardAddress::origin() const {
  // A colon can only be in a host that came in brackets, because parseBoardAddress ends any other
  // host at its first colon.
  const bool v6 = host.find(':') != std::string::npos;
  const std::string name = v6 ? "[" + host + "]" : host;
  return std::string(secure ? "https://" : "http://") + name + ":" + std::to_string(port);
}

std::string BoardAddress::text() const {
  const bool v6 = host.find(':') != std::string::npos;
  std::string address =
      std::string(secure ? "https://" : "http://") + (v6 ? "[" + host + "]" : host);
  if (port != (secure ? 443 : 80)) {
    address += ":" + std::to_string(port);
  }
  return address + (path.empty() ? "/" : path);
}

std::optional<BoardAddress> parseBoardAddress(std::string_view text, std::string* problem) {
  const auto refuse = [&](const std::string& why) -> std::optional<BoardAddress> {
    if (problem != nullptr) {
      *problem = why;
    }
    return std::nullopt;
  };
  if (text.size() > kLongestBoardAddress) {
    return refuse("is longer than " + std::to_string(kLongestBoardAddress) + " characters");
  }
  BoardAddress board;
  std::string_view rest = text;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    board.secure = true;
    // Only the default: a port in the address replaces it further down.
    board.port = 443;
    rest.remove_prefix(8);
  } else {
    return refuse(kTakes);
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  // Tested before the host is split off, so a user name gets its own reason rather than the
  // general one about the form.
  if (authority.find('@') != std::string_view::npos) {
    return refuse("names a user: a board's address " + std::string(kTakes).substr(6));
  }
  std::string_view portText;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return refuse(kTakes);
    }
    board.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(":")) {
      return refuse(kTakes);
    }
    portText = after.empty() ? after : after.substr(1);
    if (board.host.empty() || !std::all_of(board.host.begin(), board.host.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                 c == ':' || c == '.';
        })) {
      return refuse(kTakes);
    }
  } else {
    const std::size_t colon = authority.find(':');
    board.host = std::string(authority.substr(0, colon));
    portText = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon + 1);
    if (board.host.empty() || !std::all_of(board.host.begin(), board.host.end(), hostCharacter)) {
      return refuse(kTakes);
    }
    if (colon != std::string_view::npos && portText.empty()) {
      return refuse(kTakes);
    }
  }
  if (!portText.empty()) {
    int port = 0;
    // from_chars stops at the first character that is no digit, so "80x" gives 80 without an
    // error; comparing `end` with the end of the text is what refuses it.
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc{} || end != portText.data() + portText.size() || port < 1 ||
        port > 65535) {
      return refuse("has no port from 1 to 65535: it " + std::string(kTakes));
    }
    board.port = port;
  }
  if (!std::all_of(path.begin(), path.end(), pathCharacter)) {
    return refuse("holds a query, a fragment or a character no path has: it " +
                  std::string(kTakes));
  }
  // submissionTarget appends "/api/runs" directly, so "/board/" is kept as "/board" and a lone "/"
  // as the empty path.
  while (path.ends_with("/")) {
    path.remove_suffix(1);
  }
  board.path = std::string(path);
  return board;
}

std::string submissionTarget(const BoardAddress& board, std::string_view player) {
  std::string target = board.path + "/api/runs";
  if (!player.empty()) {
    target += "?player=" + percentEncoded(player);
  }
  return target;
}

std::optional<std::string> jsonField(std::string_view json, std::string_view name) {
  // The colon must follow the closing quote at once, while blanks are allowed after it.
  const std::string key = "\"" + std::string(name) + "\":";
  std::size_t at = json.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  at += key.size();
  while (at < json.size() && json[at] == ' ') {
    ++at;
  }
  if (at == json.size()) {
    return std::nullopt;
  }
  std::string value;
  if (json[at] != '"') {
    while (at < json.size() && json[at] != ',' && json[at] != '}' && json[at] != ']' &&
           json[at] != ' ') {
      value += json[at++];
    }
    return value;
  }
  // Copies the string up to its closing quote, undoing escapes on the way; an escaped quote is
  // consumed together with its backslash and so does not end the value.
  for (++at; at < json.size(); ++at) {
    const char c = json[at];
    if (c == '"') {
      return value;
    }
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++at == json.size()) {
      return std::nullopt;
    }
    switch (json[at]) {
      case 'n':
        value += '\n';
        break;
      case 't':
        value += '\t';
        break;
      case 'r':
        value += '\r';
        break;
      case 'b':
        value += '\b';
        break;
      case 'f':
        value += '\f';
        break;
      case 'u': {
        unsigned code = 0;
        // `at` is still inside the text, so the start is at most its size and substr cannot throw;
        // near the end it gives fewer than four digits, which the size test refuses.
        const std::string_view digits = json.substr(at + 1, 4);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
        if (digits.size() != 4 || error != std::errc{} || end != digits.data() + 4) {
          return std::nullopt;
        }
        value += code < 0x80 ? static_cast<char>(code) : '?';
        // Stops on the last digit; the loop's own increment steps past it.
        at += 4;
        break;
      }
      default:
        value += json[at];  // '"', '\\', '/'
        break;
    }
  }
  return std::nullopt;  // the string never ended
}

SubmissionOutcome boardAnswered(const BoardAddress& board, int status, std::string_view body) {
  SubmissionOutcome outcome;
  // Only 201 counts as stored; any other status, 200 included, is reported as a refusal.
  if (status == 201) {
    const auto id = jsonField(body, "id");
    const auto best = jsonField(body, "best");
    const auto category = jsonField(body, "category");
    outcome.accepted = true;
    std::string first = "the board kept the run";
    if (id) {
      first += " as number " + shown(*id, 12);
    }
    std::string second;
    if (best) {
      second = "best score " + shown(*best, 8);
    }
    if (category) {
      second += (second.empty() ? "" : ", ") + shown(*category, 12);
    }
    // The field's presence is what counts; its value is not shown.
    if (const auto refused = jsonField(body, "daily_refused")) {
      second += (second.empty() ? "" : ", ") + std::string("not daily");
    }
    // An id of up to three characters fits on one line of 36; "12345" would make 38, so it moves
    // to a second line.
    outcome.lines = wrapped(first);
    if (!second.empty()) {
      // Cut rather than wrapped, to stay one line: with a score of 8 characters, a category of 12
      // and "not daily" it would come to 44.
      outcome.lines.push_back(shown(second, 36));
    }
    outcome.message = "the board at " + board.text() + " kept the run" +
                      (id ? " as number " + shown(*id, 20) : "") +
                      (best ? ", best score " + shown(*best, 20) : "") +
                      (category ? " (" + shown(*category, 20) + ")" : "");
    return outcome;
  }
  std::string why = jsonField(body, "error").value_or("");
  // A missing and an empty error field both fall back to the status, as in "it answered 503".
  // shown also turns line breaks that jsonField unescaped into '?', which keeps the message on one
  // line.
  why = why.empty() ? "it answered " + std::to_string(status) : shown(why, 200);
  outcome.lines = wrapped("the board refused the run: " + why);
  outcome.message =
      "the board at " + board.text() + " refused the run (" + std::to_string(status) + "): " + why;
  return outcome;
}

SubmissionOutcome boardUnreachable(const BoardAddress& board, std::string_view why) {
  SubmissionOutcome outcome;
  // The 22 characters in front and 80 of the reason stay below the 108 that wrapped keeps, so the
  // reason is cut only once.
  outcome.lines = wrapped("the run was not sent: " + shown(why, 80));
  outcome.message = "the run was not sent to the board at " + board.text() + ": " + shown(why, 200);
  return outcome;
}

}  // namespace tangleburr::hosts
