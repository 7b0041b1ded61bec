#pragma once
// The board's schema, as numbered migrations in the words of each database. A migration is
// applied once, in a transaction with the note of its number, at the board's start; a new one is
// added at the end, never by changing one that a board may have applied.

#include <vector>

namespace tangleburr::board {

struct Migration {
  int version;
  const char* sqlite;
  const char* postgres;
};

inline const std::vector<Migration>& migrations() {
  static const std::vector<Migration> all = {
      {1,
       "CREATE TABLE runs (id INTEGER PRIMARY KEY AUTOINCREMENT, player TEXT NOT NULL, "
       "address TEXT NOT NULL, submitted TEXT NOT NULL, demo TEXT NOT NULL, verdict TEXT NOT "
       "NULL, best INTEGER NOT NULL, ticks INTEGER NOT NULL, category TEXT NOT NULL, daily TEXT "
       "NOT NULL, hidden INTEGER NOT NULL DEFAULT 0);"
       "CREATE INDEX runs_by_score ON runs (category, best DESC, ticks, id);"
       "CREATE INDEX runs_by_day ON runs (daily, best DESC, ticks, id);",
       "CREATE TABLE runs (id BIGSERIAL PRIMARY KEY, player TEXT NOT NULL, address TEXT NOT "
       "NULL, submitted TEXT NOT NULL, demo TEXT NOT NULL, verdict TEXT NOT NULL, best INTEGER "
       "NOT NULL, ticks BIGINT NOT NULL, category TEXT NOT NULL, daily TEXT NOT NULL, hidden "
       "INTEGER NOT NULL DEFAULT 0);"
       "CREATE INDEX runs_by_score ON runs (category, best DESC, ticks, id);"
       "CREATE INDEX runs_by_day ON runs (daily, best DESC, ticks, id);"},
  };
  return all;
}

}  // namespace tangleburr::board
