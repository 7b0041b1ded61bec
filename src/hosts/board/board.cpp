/*
 * Takes submitted runs, replays them to find their scores, and serves the kept ones as JSON
 * replies and one HTML page. A submission passes the cheap checks first (rate, size, name, queue),
 * then waits for a worker slot, is parsed and replayed, and is stored with a signed verdict; score
 * and ticks come from the replay, not from the sender. The daily seed is worked out from the key
 * and the UTC day wherever it is needed. Concurrent calls share the rate counts, the waiting count
 * and the worker slots.
 */
#include "hosts/board/board.h"

#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "records/demo.h"
#include "records/run_link.h"

namespace tangleburr::board {
namespace {

using records::jsonQuoted;

Reply error(int status, const std::string& message) {
  return {status, "{\"error\":" + jsonQuoted(message) + "}"};
}

int processors() {
  const unsigned count = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0 when the number is unknown; a semaphore started at 0 would let
  // no replay begin.
  return count == 0 ? 2 : static_cast<int>(count);
}

// Lets `count` waiting replays go on at once; released however the replay ends.
class Worker {
 public:
  // Blocks until a slot is free.
  explicit Worker(std::counting_semaphore<>& workers) : workers_(workers) { workers_.acquire(); }
  ~Worker() { workers_.release(); }
  // A copy would release the same slot twice.
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

 private:
  std::counting_semaphore<>& workers_;
};

// The result is a view into the caller's text and lives no longer than it.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The closing brace must stay the last character: Board::run cuts it off to append more fields.
std::string runSummary(const StoredRun& run) {
  return "{\"id\":" + std::to_string(run.id) + ",\"score\":" + std::to_string(run.best) +
         ",\"ticks\":" + std::to_string(run.ticks) + ",\"player\":" + jsonQuoted(run.player) +
         ",\"category\":" + jsonQuoted(run.category) +
         ",\"daily\":" + (run.daily.empty() ? std::string("null") : jsonQuoted(run.daily)) +
         ",\"submitted\":" + jsonQuoted(run.submitted) + "}";
}

std::string tableOf(const std::vector<StoredRun>& runs) {
  if (runs.empty()) {
    return "<p>No runs yet.</p>\n";
  }
  std::string html =
      "<table>\n<tr><th>#</th><th>Player</th><th>Score</th><th>Ticks</th><th>Submitted</th>"
      "<th>Run</th></tr>\n";
  int place = 0;
  for (const StoredRun& run : runs) {
    const std::string id = std::to_string(run.id);
    // The player's name comes from the sender and must be escaped; the numbers need no escaping.
    html += "<tr><td>" + std::to_string(++place) + "</td><td>" + htmlEscaped(run.player) +
            "</td><td>" + std::to_string(run.best) + "</td><td>" + std::to_string(run.ticks) +
            "</td><td>" + htmlEscaped(run.submitted) + "</td><td><a href=\"/api/runs/" + id +
            "\">" + id + "</a></td></tr>\n";
  }
  return html + "</table>\n";
}

}  // namespace

Board::Board(RunStore& store, records::BoardKey key, BoardLimits limits, std::string build)
    : store_(store),
      key_(std::move(key)),
      limits_(limits),
      build_(std::move(build)),
      workers_(limits.workers > 0 ? limits.workers : processors()) {}

// What a demo leaves unrecorded counts against it: an empty list of aids can be standard, but no
// list at all gives "other", as does a missing origin of the time of day.
std::string Board::category(const records::PlayedWith& played) {
  using From = records::PlayedWith::TimeOfDayFrom;
  const bool standard =
      played.pace == 60 && played.paceChanges.empty() && played.aids && played.aids->empty() &&
      played.timeOfDayFrom &&
      (*played.timeOfDayFrom == From::clock || *played.timeOfDayFrom == From::daily);
  return standard ? "standard" : "other";
}

float Board::dailyTimeOfDay(const std::string& day) const {
  const std::string secret = key_.derive("daily seed " + day);
  // Eight hex digits make a 32-bit number, reduced to the 8,640,000 hundredths of a second in a
  // day. With digits 00bc614e the value is 12345678, the remainder 3705678, and the text
  // "37056.78". Submit compares the parsed result with ==, so another rounding here would change
  // which demos count as daily.
  const auto value = static_cast<std::uint32_t>(std::stoul(secret.substr(0, 8), nullptr, 16));
  const std::uint32_t hundredths = value % 8'640'000;
  char text[32];
  std::snprintf(text, sizeof text, "%u.%02u", hundredths / 100, hundredths % 100);
  return *records::parseTimeOfDay(text);
}

// Counts calls per address in fixed minutes of the steady clock; a limit of 0 or less turns
// counting off. Refused calls count too: with a limit of 3 the fourth call makes the count 4 and
// fails, and so do later ones until the minute changes.
bool Board::admit(const std::string& address) {
  if (limits_.perAddressPerMinute <= 0) {
    return true;
  }
  const auto minute = std::chrono::duration_cast<std::chrono::minutes>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  const std::lock_guard lock(rateMutex_);
  if (rates_.size() > 100'000) {
    // Only entries from other minutes go; dropping a current one would give its address a fresh
    // count.
    std::erase_if(rates_, [minute](const auto& entry) { return entry.second.first != minute; });
  }
  auto& [seen, count] = rates_[address];
  if (seen != minute) {
    seen = minute;
    count = 0;
  }
  return ++count <= limits_.perAddressPerMinute;
}

Reply Board::submit(const std::string& body, const std::string& player,
                    const std::string& address) {
  if (!admit(address)) {
    return error(429, "too many submissions from this address: at most " +
                          std::to_string(limits_.perAddressPerMinute) + " a minute");
  }
  if (body.size() > limits_.submissionBytes) {
    return error(
        413, "the submission is larger than " + std::to_string(limits_.submissionBytes) + " bytes");
  }
  // The default is put in before the check, which refuses an empty name.
  const std::string name = player.empty() ? "anonymous" : player;
  if (const auto problem = playerNameProblem(name, limits_.playerBytes)) {
    return error(400, "the player's name " + *problem);
  }
  // fetch_add gives the count before this call. With a limit of 8, a ninth caller sees 8, takes
  // its own count back and is refused.
  if (waiting_.fetch_add(1) >= limits_.waiting) {
    waiting_.fetch_sub(1);
    return error(503, "the board is busy: try again in a moment");
  }
  // Held until the method returns, so it covers parsing, replay and storing. The waiting count
  // drops as soon as the slot is won, since it measures the queue and not the replays under way.
  const Worker worker(workers_);
  waiting_.fetch_sub(1);

  // Trimming decides what kind of submission this is; a plain demo is still parsed and kept as it
  // was sent, blanks included.
  const std::string_view text = trimmed(body);
  records::Demo demo;
  std::string demoText;
  try {
    if (text.starts_with("TANGLEBURR-DEMO")) {
      demo = records::parseDemo(body, "the submitted demo");
      demoText = body;
    } else if (records::isRunLink(text)) {
      // Inflated no further than the largest demo kept: a small link may hold a huge one.
      demoText = records::runLinkText(text, limits_.demoBytes);
      demo = records::parseDemo(demoText, "the run link");
    } else {
      return error(400,
                   "the submission is neither a demo (TANGLEBURR-DEMO 1) nor a run link "
                   "(#run=)");
    }
  } catch (const records::DemoError& bad) {
    return error(400, bad.what());
  }
  if (demoText.size() > limits_.demoBytes) {
    return error(413, "the demo is larger than " + std::to_string(limits_.demoBytes) + " bytes");
  }
  records::Verdict verdict;
  try {
    verdict = records::verifyRun(demo, limits_.replay);
  } catch (const records::VerdictLimitError& limit) {
    return error(422, limit.what());
  }

  // One reading of the clock serves the submission time and the daily check, so the two cannot
  // fall on different sides of midnight.
  const auto now = std::chrono::system_clock::now();
  NewRun run;
  run.player = name;
  run.address = address;
  run.submitted = utcTime(now);
  run.demo = std::move(demoText);
  run.verdict = records::withSignature(records::formatVerdict(verdict, build_), key_);
  run.best = verdict.best;
  run.ticks = verdict.ticks;
  run.category = category(demo.playedWith);
  std::string dailyNote;
  if (demo.playedWith.timeOfDayFrom == records::PlayedWith::TimeOfDayFrom::daily) {
    // A run begun before midnight may come in after it: the day before counts too.
    for (const auto day : {now, now - std::chrono::hours(24)}) {
      // The first match is kept, so today wins over the day before.
      if (run.daily.empty() && demo.timeOfDay == dailyTimeOfDay(utcDay(day))) {
        run.daily = utcDay(day);
      }
    }
    // A daily run with the wrong seed is still stored, with no day, and the reply says why. Its
    // category is unaffected, as that looks only at the recorded origin.
    if (run.daily.empty()) {
      dailyNote = ",\"daily_refused\":" + jsonQuoted("its time of day is not the daily seed of " +
                                                     utcDay(now) + " or the day before");
    }
  }
  std::int64_t id = 0;
  try {
    id = store_.add(run);
  } catch (const std::exception& failure) {
    return error(500, std::string("the run could not be stored: ") + failure.what());
  }
  // The verdict goes in unquoted, so it must itself be a JSON value.
  return {201, "{\"id\":" + std::to_string(id) + ",\"verdict\":" + run.verdict +
                   ",\"category\":" + jsonQuoted(run.category) + ",\"daily\":" +
                   (run.daily.empty() ? std::string("null") : jsonQuoted(run.daily)) + dailyNote +
                   "}"};
}

Reply Board::run(std::int64_t id) {
  const auto run = store_.find(id);
  // A hidden run gets the same answer as one that does not exist.
  if (!run || run->hidden) {
    return error(404, "no run " + std::to_string(id));
  }
  const std::string summary = runSummary(*run);
  return {200, summary.substr(0, summary.size() - 1) + ",\"verdict\":" + run->verdict +
                   ",\"demo\":" + jsonQuoted(run->demo) +
                   ",\"link\":" + jsonQuoted(records::encodeRunLink(run->demo)) + "}"};
}

Reply Board::board(const std::string& category, int limit) {
  std::string daily;
  std::string kind = category;
  // "daily" is not a value that category() gives: such runs are picked by their day, so the kind
  // is left empty.
  if (category == "daily") {
    daily = utcDay(std::chrono::system_clock::now());
    kind.clear();
  } else if (!category.empty() && category != "standard" && category != "other") {
    return error(400, "no category '" + category + "': standard, daily or other");
  }
  std::string body = "{\"category\":" + jsonQuoted(category.empty() ? "all" : category);
  if (!daily.empty()) {
    body += ",\"day\":" + jsonQuoted(daily);
  }
  body += ",\"runs\":[";
  bool first = true;
  for (const StoredRun& run : store_.best(kind, daily, limit)) {
    body += (first ? "" : ",") + runSummary(run);
    first = false;
  }
  return {200, body + "]}"};
}

// Gives out the seed that submit accepts as daily today and, through its look at the day before,
// tomorrow as well.
Reply Board::daily() const {
  const std::string day = utcDay(std::chrono::system_clock::now());
  return {200, "{\"day\":" + jsonQuoted(day) + ",\"time_of_day\":" +
                   jsonQuoted(records::formatTimeOfDay(dailyTimeOfDay(day))) + "}"};
}

Reply Board::page() {
  // Read once, so that the heading, the seed and the daily table agree even if midnight passes
  // meanwhile.
  const std::string day = utcDay(std::chrono::system_clock::now());
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>TANGLEBURR score board</title>\n<style>\n"
      ":root { color-scheme: dark; } body { background: #000; color: #ddd; font: 16px/1.4 "
      "monospace; margin: 1em auto; max-width: 60em; padding: 0 1em; }\n"
      "a { color: #8cf; } table { border-collapse: collapse; } th, td { padding: 0.2em 0.8em; "
      "text-align: left; } th { border-bottom: 1px solid #666; }\n</style>\n</head>\n<body>\n"
      "<h1>TANGLEBURR score board</h1>\n"
      "<p>Every run here was replayed tick by tick before it was accepted. A replay proves the "
      "score follows from the keys; it cannot tell who or what pressed them.</p>\n";
  html +=
      "<h2>Standard</h2>\n<p>Pace 60 throughout, no input aids, the clock's or the daily "
      "seed.</p>\n" +
      tableOf(store_.best("standard", "", 50));
  // Submit sets the day and the category separately, so a run listed here is also classed as
  // standard or other.
  html += "<h2>Daily, " + htmlEscaped(day) + "</h2>\n<p>Today's seed: time of day " +
          htmlEscaped(records::formatTimeOfDay(dailyTimeOfDay(day))) + "</p>\n" +
          tableOf(store_.best("", day, 50));
  html +=
      "<h2>Other</h2>\n<p>Another pace, a pace changed, an aid, a chosen seed, or not "
      "recorded.</p>\n" +
      tableOf(store_.best("other", "", 50));
  return {200, html + "</body>\n</html>\n", "text/html; charset=utf-8"};
}

Reply Board::hide(std::int64_t id) {
  if (!store_.hide(id)) {
    return error(404, "no run " + std::to_string(id));
  }
  return {200, "{\"hidden\":" + std::to_string(id) + "}"};
}

std::string utcDay(std::chrono::system_clock::time_point when) {
  // floor rounds towards the earlier day even for times before 1970, where a plain cast would
  // round towards zero.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(when)};
  char text[16];
  // Zero padding keeps the text at a fixed width for four-digit years; the same text is the input
  // of the daily seed, so changing this format would change the seeds.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::string utcTime(std::chrono::system_clock::time_point when) {
  const auto day = std::chrono::floor<std::chrono::days>(when);
  // What is left after the whole days is the time since midnight: 3661 seconds give "T01:01:01Z".
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(when - day)};
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02dZ", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return utcDay(when) + text;
}

// Escapes both kinds of quote, so the result fits in quoted attributes as well as in text. It
// makes one pass over the input, so the ampersands it writes are not escaped again.
std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Returns the end of a sentence that the caller begins with "the player's name", or nothing when
// the name is acceptable. The limit counts bytes, not characters.
std::optional<std::string> playerNameProblem(std::string_view name, std::size_t most) {
  if (name.size() > most) {
    return "is longer than " + std::to_string(most) + " bytes";
  }
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // The lead byte's top bits give the sequence's length: 0xE2 shifted right by 4 is 14, so three
    // bytes. A continuation byte in this place matches no case and gives 0.
    std::size_t length = byte < 0x80         ? 1
                         : (byte >> 5) == 6  ? 2
                         : (byte >> 4) == 14 ? 3
                         : (byte >> 3) == 30 ? 4
                                             : 0;
    // The second test keeps the loop below from reading past the end of a name cut off within a
    // character.
    if (length == 0 || i + length > name.size()) {
      return std::string("is not UTF-8 text");
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
    // E2 82 AC it leaves 2, the next byte makes 130, and the last makes 8364, which is U+20AC.
    std::uint32_t point = length == 1 ? std::uint32_t{byte} : byte & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next >> 6) != 2) {
        return std::string("is not UTF-8 text");
      }
      point = (point << 6) | (next & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. C0 AF decodes to 0x2F, below
    // 0x80, so this overlong form is refused; surrogates and values above 0x10FFFF are refused
    // with it.
    static constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::string("is not UTF-8 text");
    }
    // Besides the two control ranges and DEL, this refuses the Unicode line and paragraph
    // separators.
    if (point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x2028 || point == 0x2029) {
      return std::string("holds a control character");
    }
    i += length;
  }
  // Tabs and line ends were refused above as control characters, so a blank found here is a space.
  // An empty name trims to its own size and needs its own test.
  if (trimmed(name).size() != name.size() || name.empty()) {
    return std::string("begins or ends with a blank, or is empty");
  }
  return std::nullopt;
}

// Leaves the part of a verdict that depends on neither the signing key nor the build: the
// signature is split off first, then the build field is cut out. A text without them comes back
// unchanged.
std::string withoutBuild(std::string_view verdict) {
  std::string text(verdict);
  if (const auto split = records::splitSignature(text)) {
    text = split->text;
  }
  const std::string field = ",\"build\":\"";
  const std::size_t at = text.find(field);
  if (at != std::string::npos) {
    std::size_t end = at + field.size();
    while (end < text.size() && text[end] != '"') {
      // A backslash takes the next character with it, so an escaped quote does not end the value
      // early.
      end += text[end] == '\\' ? 2U : 1U;
    }
    // Erases from the leading comma through the closing quote, so the fields on either side still
    // join correctly.
    text.erase(at, end + 1 - at);
  }
  return text;
}

}  // namespace tangleburr::board
