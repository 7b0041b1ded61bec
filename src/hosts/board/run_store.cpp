/*
 * Puts a queue and one writer thread in front of a SQLite or PostgreSQL backend, chosen by the
 * prefix of the database string. add() queues a pointer to a record on its own stack and blocks on
 * a future; the writer takes the queue, commits it through addAll() and answers through the
 * promises. Reads and hide() skip the queue and take turns with the writer on the backend under
 * readMutex_.
 */
#include "hosts/board/run_store.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tangleburr::board {
namespace {

// One writer thread takes every run waiting and commits them in one transaction: under load a
// sync serves many runs, and no run waits for more than one commit before its own.
class BatchingStore final : public RunStore {
 public:
  explicit BatchingStore(std::unique_ptr<StoreBackend> backend)
      : backend_(std::move(backend)), writer_([this]() { write(); }) {}
  ~BatchingStore() override {
    {
      // The flag changes under the mutex the writer waits with; otherwise the change could fall
      // between its check and its sleep, and the join would hang.
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
  }

  std::int64_t add(const NewRun& run) override {
    // The queue holds bare pointers to this record and to the caller's run, so this call has to
    // stay blocked until the promise is fulfilled.
    Waiting waiting{&run, {}};
    auto id = waiting.id.get_future();
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) {
        throw std::runtime_error("the board is stopping");
      }
      queue_.push_back(&waiting);
    }
    wake_.notify_one();
    return id.get();
  }
  std::optional<StoredRun> find(std::int64_t id) override {
    const std::lock_guard lock(readMutex_);
    return backend_->find(id);
  }
  std::vector<StoredRun> best(const std::string& category, const std::string& daily,
                              int limit) override {
    const std::lock_guard lock(readMutex_);
    return backend_->best(category, daily, limit);
  }
  void forEach(const std::function<void(const StoredRun&)>& visit) override {
    // visit runs with readMutex_ held, so it must not call back into this store: a read would lock
    // the same mutex again, and add() would wait for a writer that cannot commit.
    const std::lock_guard lock(readMutex_);
    backend_->forEach(visit);
  }
  bool hide(std::int64_t id) override {
    const std::lock_guard lock(readMutex_);
    return backend_->hide(id);
  }
  std::int64_t count() override {
    const std::lock_guard lock(readMutex_);
    return backend_->count();
  }

 private:
  struct Waiting {
    const NewRun* run;
    std::promise<std::int64_t> id;
  };

  void write() {
    for (;;) {
      std::deque<Waiting*> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this]() { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
          return;  // stopping, with nothing left to write
        }
        batch.swap(queue_);
      }
      std::vector<const NewRun*> runs;
      runs.reserve(batch.size());
      for (const Waiting* waiting : batch) {
        runs.push_back(waiting->run);
      }
      try {
        std::vector<std::int64_t> ids;
        {
          // mutex_ is free by now, so a slow commit holds up the reads but not the queueing of the
          // next batch.
          const std::lock_guard lock(readMutex_);
          ids = backend_->addAll(runs);
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
          batch[i]->id.set_value(ids.at(i));
        }
      } catch (...) {
        for (Waiting* waiting : batch) {
          waiting->id.set_exception(std::current_exception());
        }
      }
    }
  }

  std::unique_ptr<StoreBackend> backend_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Waiting*> queue_;
  bool stopping_ = false;
  // One connection serves the reads and the writer in turn (SQLite's, PostgreSQL's).
  std::mutex readMutex_;
  // Declared last because members are built in this order: the thread uses the mutexes, the queue
  // and the flag as soon as it starts.
  std::thread writer_;
};

}  // namespace

std::unique_ptr<RunStore> openRunStore(const std::string& database) {
  if (database.starts_with("sqlite:")) {
    const std::string path = database.substr(7);
    if (path.empty()) {
      throw std::runtime_error("--database sqlite:PATH names no file");
    }
    return std::make_unique<BatchingStore>(openSqlite(path));
  }
  if (database.starts_with("postgresql://") || database.starts_with("postgres://")) {
    return std::make_unique<BatchingStore>(openPostgres(database));
  }
  throw std::runtime_error("--database takes sqlite:PATH or postgresql://..., not '" + database +
                           "'");
}

}  // namespace tangleburr::board
