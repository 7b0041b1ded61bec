#include "hosts/window/server_call_watch.h"

#include <algorithm>

#include "platform/last_words.h"
#include "platform/termination_signals.h"

namespace tangleburr::hosts {
namespace {

using Clock = std::chrono::steady_clock;

// How often the watch looks for a noted signal and a call that has lasted too long: a takeover
// comes at most this long after the patience has run out. Each look wakes the process, so not
// more often: a game waiting on its title screen should cost next to nothing.
constexpr std::chrono::milliseconds kLookEvery{100};

Clock::rep now() { return Clock::now().time_since_epoch().count(); }

}  // namespace

ServerCallWatch::ServerCallWatch(std::function<bool()> lastWords,
                                 std::chrono::milliseconds patience)
    : lastWords_(std::move(lastWords)), patience_(patience), thread_([this]() { watch(); }) {}

ServerCallWatch::~ServerCallWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

ServerCallWatch::Call::Call(ServerCallWatch& watch) : watch_(watch) {
  if (watch_.depth_++ == 0) {
    watch_.entered_.store(now());
    watch_.state_.store(inside);
  }
}

ServerCallWatch::Call::~Call() {
  if (--watch_.depth_ != 0) {
    return;
  }
  int expected = inside;
  if (!watch_.state_.compare_exchange_strong(expected, outside)) {
    // The watch has taken over and is writing the outputs; it ends the process.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }
}

void ServerCallWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  Clock::rep noted = 0;
  while (!stop_.wait_for(lock, kLookEvery, [this]() { return stopping_; })) {
    const int signal = TerminationSignals::received();
    if (signal == 0) {
      continue;
    }
    if (noted == 0) {
      noted = now();
    }
    const auto since = std::max(noted, entered_.load());
    if (state_.load() != inside || Clock::duration(now() - since) < patience_) {
      continue;
    }
    int expected = inside;
    if (state_.compare_exchange_strong(expected, takenOver)) {
      lock.unlock();
      bool written = false;
      try {
        written = lastWords_ && lastWords_();
      } catch (...) {
        written = false;
      }
      exitNow(written ? TerminationSignals::exitStatus(signal) : 1);
    }
  }
}

}  // namespace tangleburr::hosts
