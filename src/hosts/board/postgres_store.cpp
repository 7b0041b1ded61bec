// The runs in PostgreSQL (libpqxx): each batch one transaction, its commit acknowledged before
// add() returns, every query prepared. The migrations run under an advisory lock, so that two
// boards starting on one database apply each once.

#include <pqxx/pqxx>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/board/run_store.h"
#include "hosts/board/schema.h"

namespace tangleburr::board {
namespace {

// The order is a contract with readRun(), which reads by position: a column added or moved here
// must be changed there too.
constexpr const char* kColumns =
    "id, player, address, submitted, demo, verdict, best, ticks, category, daily, hidden";

// Expects a row selected with kColumns. A NULL in any of these columns makes as<>() throw instead
// of giving a default.
StoredRun readRun(const pqxx::row& row) {
  StoredRun run;
  run.id = row[0].as<std::int64_t>();
  run.player = row[1].as<std::string>();
  run.address = row[2].as<std::string>();
  run.submitted = row[3].as<std::string>();
  run.demo = row[4].as<std::string>();
  run.verdict = row[5].as<std::string>();
  run.best = row[6].as<int>();
  // PostgreSQL has no unsigned integers, so the 32-bit count travels as a signed 64-bit one in
  // both directions; 4294967295 would not fit a signed 32-bit value.
  run.ticks = static_cast<std::uint32_t>(row[7].as<std::int64_t>());
  run.category = row[8].as<std::string>();
  run.daily = row[9].as<std::string>();
  run.hidden = row[10].as<int>() != 0;
  return run;
}

// Runs `job`, its libpqxx failures told as the board's.
template <typename Job>
auto guarded(Job job) {
  try {
    return job();
  } catch (const pqxx::failure& failure) {
    throw std::runtime_error(std::string("PostgreSQL: ") + failure.what());
  }
}

class PostgresStore final : public StoreBackend {
 public:
  // The try stands before the initializer list so that a failed connection is reported like a
  // failed statement. migrate() has to come first: PostgreSQL checks a statement against the
  // tables when it is prepared.
  explicit PostgresStore(const std::string& connection) try : connection_(connection) {
    migrate();
    connection_.prepare("add",
                        "INSERT INTO runs (player, address, submitted, demo, verdict, best, "
                        "ticks, category, daily) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
                        "RETURNING id");
    connection_.prepare("find", std::string("SELECT ") + kColumns + " FROM runs WHERE id = $1");
    // An empty category or day switches its filter off. Higher scores come first; of two runs with
    // 900 points the one with fewer ticks leads, and at equal ticks the lower id.
    connection_.prepare("best", std::string("SELECT ") + kColumns +
                                    " FROM runs WHERE hidden = 0 AND ($1 = '' OR category = $1) "
                                    "AND ($2 = '' OR daily = $2) ORDER BY best DESC, ticks ASC, "
                                    "id ASC LIMIT $3");
    connection_.prepare("all", std::string("SELECT ") + kColumns + " FROM runs ORDER BY id");
    connection_.prepare("hide", "UPDATE runs SET hidden = 1 WHERE id = $1");
    connection_.prepare("count", "SELECT count(*) FROM runs");
  } catch (const pqxx::failure& failure) {
    throw std::runtime_error(std::string("PostgreSQL: ") + failure.what());
  }

  // All runs go in or none: an insert that fails throws before the commit. The ids come back in
  // the order of `runs`, whose pointers must stay valid during the call.
  std::vector<std::int64_t> addAll(const std::vector<const NewRun*>& runs) override {
    return guarded([&]() {
      pqxx::work work(connection_);
      std::vector<std::int64_t> ids;
      for (const NewRun* r : runs) {
        const pqxx::result result =
            work.exec_prepared("add", r->player, r->address, r->submitted, r->demo, r->verdict,
                               r->best, static_cast<std::int64_t>(r->ticks), r->category, r->daily);
        ids.push_back(result[0][0].as<std::int64_t>());
      }
      work.commit();
      return ids;
    });
  }

  // Hidden runs are found too, with `hidden` set, so it is for the caller to decide what to show.
  std::optional<StoredRun> find(std::int64_t id) override {
    return guarded([&]() -> std::optional<StoredRun> {
      pqxx::read_transaction work(connection_);
      const pqxx::result result = work.exec_prepared("find", id);
      if (result.empty()) {
        return std::nullopt;
      }
      return readRun(result[0]);
    });
  }

  std::vector<StoredRun> best(const std::string& category, const std::string& daily,
                              int limit) override {
    return guarded([&]() {
      pqxx::read_transaction work(connection_);
      std::vector<StoredRun> runs;
      for (const pqxx::row& row : work.exec_prepared("best", category, daily, limit)) {
        runs.push_back(readRun(row));
      }
      return runs;
    });
  }

  // Visits hidden runs as well, in order of id. The whole result is fetched into memory before the
  // first visit, and the transaction stays open throughout, so `visit` must not call back into
  // this store: libpqxx refuses a second transaction on the same connection.
  void forEach(const std::function<void(const StoredRun&)>& visit) override {
    guarded([&]() {
      pqxx::read_transaction work(connection_);
      for (const pqxx::row& row : work.exec_prepared("all")) {
        visit(readRun(row));
      }
      return 0;
    });
  }

  bool hide(std::int64_t id) override {
    return guarded([&]() {
      pqxx::work work(connection_);
      const pqxx::result result = work.exec_prepared("hide", id);
      work.commit();
      // UPDATE counts the rows it matched, so hiding a run twice gives true both times; false
      // means that no run has this id.
      return result.affected_rows() > 0;
    });
  }

  std::int64_t count() override {
    return guarded([&]() {
      pqxx::read_transaction work(connection_);
      return work.exec_prepared("count")[0][0].as<std::int64_t>();
    });
  }

 private:
  void migrate() {
    pqxx::work work(connection_);
    // Held until the transaction ends, by commit or rollback. A second board waits here and
    // afterwards sees the versions that the first one recorded.
    work.exec("SELECT pg_advisory_xact_lock(7354120)");  // the board's own number
    work.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
    for (const Migration& migration : migrations()) {
      const pqxx::result seen =
          work.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", migration.version);
      // The migration and its version number are committed together, so a failure leaves neither
      // and the next start tries again.
      if (seen.empty()) {
        work.exec(migration.postgres);
        work.exec_params("INSERT INTO schema_migrations (version) VALUES ($1)", migration.version);
      }
    }
    work.commit();
  }

  // The prepared statements live in this connection's session. It allows one open transaction at a
  // time, so calls into the store must not overlap.
  pqxx::connection connection_;
};

}  // namespace

std::unique_ptr<StoreBackend> openPostgres(const std::string& connection) {
  return std::make_unique<PostgresStore>(connection);
}

}  // namespace tangleburr::board
