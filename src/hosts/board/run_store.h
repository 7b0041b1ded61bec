#pragma once
// Where the board keeps its runs: SQLite (one file, write-ahead log) or PostgreSQL, with the same
// schema, its migrations numbered and applied at start. A run is stored whole in one transaction
// or not at all, and add() returns only once that transaction is durable: with SQLite, its log
// synced to the disk (synchronous=FULL); with PostgreSQL, its commit acknowledged (which waits
// for the server's own log to reach the disk, as PostgreSQL does by default). Runs that arrive
// together are committed together, one sync for many.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tangleburr::board {

struct NewRun {
  std::string player;
  std::string address;    // the submitter's, for nothing but an operator's look
  std::string submitted;  // UTC, "2027-01-04T21:56:00Z"
  std::string demo;       // the demo file's text
  std::string verdict;    // as signed
  int best = 0;
  std::uint32_t ticks = 0;
  std::string category;  // "standard" or "other"
  std::string daily;     // the UTC day whose daily seed it was played with, or ""
};

struct StoredRun : NewRun {
  std::int64_t id = 0;
  bool hidden = false;
};

class RunStore {
 public:
  virtual ~RunStore() = default;
  // Stores the run durably; its id.
  virtual std::int64_t add(const NewRun& run) = 0;
  virtual std::optional<StoredRun> find(std::int64_t id) = 0;
  // The runs that are not hidden, best first (then the shorter run, then the earlier), of one
  // category ("" for all) and one daily day ("" for any), at most `limit`.
  virtual std::vector<StoredRun> best(const std::string& category, const std::string& daily,
                                      int limit) = 0;
  // Every stored run, in the order of their ids, hidden ones too.
  virtual void forEach(const std::function<void(const StoredRun&)>& visit) = 0;
  virtual bool hide(std::int64_t id) = 0;
  virtual std::int64_t count() = 0;
};

// "sqlite:PATH" or "postgresql://..." (also "postgres://..."); throws std::runtime_error with a
// line saying what went wrong. The schema is brought up to date before it returns.
std::unique_ptr<RunStore> openRunStore(const std::string& database);

// The two kinds, for the batching writer that openRunStore puts in front of either: each
// commits a batch of runs in one transaction and returns their ids in order.
class StoreBackend {
 public:
  virtual ~StoreBackend() = default;
  virtual std::vector<std::int64_t> addAll(const std::vector<const NewRun*>& runs) = 0;
  virtual std::optional<StoredRun> find(std::int64_t id) = 0;
  virtual std::vector<StoredRun> best(const std::string& category, const std::string& daily,
                                      int limit) = 0;
  virtual void forEach(const std::function<void(const StoredRun&)>& visit) = 0;
  virtual bool hide(std::int64_t id) = 0;
  virtual std::int64_t count() = 0;
};
std::unique_ptr<StoreBackend> openSqlite(const std::string& path);
std::unique_ptr<StoreBackend> openPostgres(const std::string& connection);

}  // namespace tangleburr::board
