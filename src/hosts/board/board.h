#pragma once
// The score board without its HTTP: a submission verified by exact replay in a bounded pool of
// workers, signed, stored durably, then answered; the board, a run, the daily seed, as JSON and
// as a page without scripts. board_http.cpp puts it on the network.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "hosts/board/run_store.h"
#include "records/verdict.h"
#include "records/verdict_signature.h"

namespace tangleburr::board {

struct BoardLimits {
  std::size_t submissionBytes = 1 << 20;  // a demo's text or a link, as sent
  std::size_t demoBytes = 4 << 20;        // the demo that a link inflates to, or that was sent
  records::VerdictLimits replay{10'000'000, std::chrono::milliseconds(10'000), {}};
  int perAddressPerMinute = 60;  // 0: no limit
  std::size_t playerBytes = 32;
  int workers = 0;     // replays at once; 0: one per processor
  int waiting = 1024;  // submissions that may wait for a worker
};

// An answer: an HTTP status and its body.
struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

class Board {
 public:
  Board(RunStore& store, records::BoardKey key, BoardLimits limits, std::string build);

  // POST /api/runs: `body` a demo's text or a run link, `player` the name given (may be empty),
  // `address` the submitter's.
  Reply submit(const std::string& body, const std::string& player, const std::string& address);
  Reply run(std::int64_t id);
  Reply board(const std::string& category, int limit);
  Reply daily() const;
  Reply page();
  Reply hide(std::int64_t id);

  // The daily seed of a UTC day ("2027-01-04"): a time of day that only the board can tell
  // before that day, the same for every player.
  float dailyTimeOfDay(const std::string& day) const;
  const std::string& build() const { return build_; }
  const records::BoardKey& key() const { return key_; }

  // The run's category: "standard" for pace 60 throughout, no input aids, and the clock's or the
  // daily seed; "other" for anything else or unknown.
  static std::string category(const records::PlayedWith& played);

 private:
  bool admit(const std::string& address);

  RunStore& store_;
  records::BoardKey key_;
  BoardLimits limits_;
  std::string build_;
  std::counting_semaphore<> workers_;
  std::atomic<int> waiting_{0};
  std::mutex rateMutex_;
  std::map<std::string, std::pair<std::int64_t, int>> rates_;  // address: its minute and count
};

// The UTC day of a moment, "2027-01-04", and the moment itself, "2027-01-04T21:56:00Z".
std::string utcDay(std::chrono::system_clock::time_point when);
std::string utcTime(std::chrono::system_clock::time_point when);

// The text of an HTML page, escaped.
std::string htmlEscaped(std::string_view text);

// Why a player's name cannot be shown (not UTF-8, a control character, too long), or nothing.
std::optional<std::string> playerNameProblem(std::string_view name, std::size_t most);

// A verdict's text without its "build" field: two builds of one rules version give the same.
std::string withoutBuild(std::string_view verdict);

}  // namespace tangleburr::board
