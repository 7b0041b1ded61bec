// The runs in SQLite: one file in write-ahead-log mode, each batch one transaction, synced to the
// disk before add() returns (synchronous=FULL), every query prepared.

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/board/run_store.h"
#include "hosts/board/schema.h"

namespace tangleburr::board {
namespace {

// Owns one prepared statement and finalizes it, so it has to go before the connection closes.
// Parameters count from 1, columns from 0. Copying is off because two owners would finalize the
// same handle twice.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive this call.
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
      return true;
    }
    if (result != SQLITE_DONE) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
    return false;
  }
  void reset() {
    // A statement that has been stepped must be reset before it takes new bindings.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    // A NULL column comes back as a null pointer and is read as empty text. The size is asked for
    // after the text, since fetching the text may convert the value and change its length.
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
  }

 private:
  void check(int result) const {
    if (result != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    }
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// readRun() reads by position in this list, id at 0 and hidden at 10, so the two must change
// together.
constexpr const char* kColumns =
    "id, player, address, submitted, demo, verdict, best, ticks, category, daily, hidden";

// Needs a statement that selects kColumns and whose last step() returned true.
StoredRun readRun(const Statement& row) {
  StoredRun run;
  run.id = row.integer(0);
  run.player = row.text(1);
  run.address = row.text(2);
  run.submitted = row.text(3);
  run.demo = row.text(4);
  run.verdict = row.text(5);
  run.best = static_cast<int>(row.integer(6));
  run.ticks = static_cast<std::uint32_t>(row.integer(7));
  run.category = row.text(8);
  run.daily = row.text(9);
  run.hidden = row.integer(10) != 0;
  return run;
}

// Has no lock of its own: calls must come one at a time, because the last row id and the change
// count belong to the connection and another call could overwrite them.
class SqliteStore final : public StoreBackend {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // A failed open can still leave a handle, which carries the message and has to be closed;
      // the message is copied before the close.
      const std::string problem = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot open the database " + path + ": " + problem);
    }
    sqlite3_busy_timeout(db_, 10000);  // another program (a --reverify) may hold it a moment
    run("PRAGMA journal_mode=WAL");
    run("PRAGMA synchronous=FULL");
    run("PRAGMA foreign_keys=ON");
    migrate();
  }
  ~SqliteStore() override { sqlite3_close(db_); }

  std::vector<std::int64_t> addAll(const std::vector<const NewRun*>& runs) override {
    // IMMEDIATE takes the write lock now, so a wait for another program happens here and not
    // halfway through the batch. It stands outside the try because a BEGIN that failed leaves
    // nothing to roll back.
    run("BEGIN IMMEDIATE");
    try {
      // Prepared once and reused for the whole batch. The hidden column is not named, so a new run
      // gets the schema's default of 0.
      Statement insert(db_,
                       "INSERT INTO runs (player, address, submitted, demo, verdict, best, "
                       "ticks, category, daily) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
      std::vector<std::int64_t> ids;
      for (const NewRun* r : runs) {
        insert.bind(1, r->player)
            .bind(2, r->address)
            .bind(3, r->submitted)
            .bind(4, r->demo)
            .bind(5, r->verdict)
            .bind(6, std::int64_t{r->best})
            .bind(7, std::int64_t{r->ticks})
            .bind(8, r->category)
            .bind(9, r->daily);
        insert.step();
        insert.reset();
        // Read straight after its own insert, so the ids line up with the runs by index.
        ids.push_back(sqlite3_last_insert_rowid(db_));
      }
      run("COMMIT");
      return ids;
    } catch (...) {
      // Not run(), which could throw: a failed rollback must not replace the error that is
      // rethrown here.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::optional<StoredRun> find(std::int64_t id) override {
    // Hidden runs are found too; the caller has to look at the hidden field.
    Statement select(db_, (std::string("SELECT ") + kColumns + " FROM runs WHERE id = ?").c_str());
    select.bind(1, id);
    if (!select.step()) {
      return std::nullopt;
    }
    return readRun(select);
  }

  std::vector<StoredRun> best(const std::string& category, const std::string& daily,
                              int limit) override {
    Statement select(db_, (std::string("SELECT ") + kColumns +
                           " FROM runs WHERE hidden = 0 AND (? = '' OR category = ?) AND "
                           "(? = '' OR daily = ?) ORDER BY best DESC, ticks ASC, id ASC LIMIT ?")
                              .c_str());
    // Each filter is bound twice, once for the test against '' and once for the comparison. With
    // category "standard" and daily "", the first pair lets only standard runs through and the
    // second lets every day through.
    select.bind(1, category).bind(2, category).bind(3, daily).bind(4, daily);
    select.bind(5, std::int64_t{limit});
    std::vector<StoredRun> runs;
    while (select.step()) {
      runs.push_back(readRun(select));
    }
    return runs;
  }

  void forEach(const std::function<void(const StoredRun&)>& visit) override {
    Statement select(db_, (std::string("SELECT ") + kColumns + " FROM runs ORDER BY id").c_str());
    while (select.step()) {
      // The statement is still open while visit runs, so rows are read one at a time and the runs
      // are not all held in memory.
      visit(readRun(select));
    }
  }

  bool hide(std::int64_t id) override {
    Statement update(db_, "UPDATE runs SET hidden = 1 WHERE id = ?");
    update.bind(1, id);
    update.step();
    // SQLite counts the rows the WHERE matched, changed or not, so hiding a hidden run again still
    // gives true; false means there is no such id.
    return sqlite3_changes(db_) > 0;
  }

  std::int64_t count() override {
    Statement select(db_, "SELECT count(*) FROM runs");
    // count(*) gives one row even for an empty table, so the result of step() needs no test.
    select.step();
    return select.integer(0);
  }

 private:
  void run(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string problem = error != nullptr ? error : "unknown error";
      // SQLite allocated the message, so it is copied first and freed before the throw.
      sqlite3_free(error);
      throw std::runtime_error("SQLite: " + problem);
    }
  }

  // Applies each migration not applied yet, each in a transaction with its number.
  void migrate() {
    run("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
    for (const Migration& migration : migrations()) {
      // The look-up is made under the write lock: if two programs start together, the second
      // waits, then finds the version noted and does not create the tables again.
      run("BEGIN IMMEDIATE");
      try {
        Statement seen(db_, "SELECT 1 FROM schema_migrations WHERE version = ?");
        seen.bind(1, std::int64_t{migration.version});
        if (!seen.step()) {
          // A migration holds several statements, and sqlite3_exec runs them all, where a prepared
          // Statement would take only the first.
          run(migration.sqlite);
          Statement note(db_, "INSERT INTO schema_migrations (version) VALUES (?)");
          note.bind(1, std::int64_t{migration.version});
          note.step();
        }
        run("COMMIT");
      } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
  }

  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<StoreBackend> openSqlite(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

}  // namespace tangleburr::board
