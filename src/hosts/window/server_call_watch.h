#pragma once
// The last resort against a window server that has stopped answering without going away (an X
// server that was stopped): a call into it can then block for good, and no signal gets the game's
// thread out of it, so a termination request would never end the run. While a ServerCallWatch
// lives, a thread of its own watches for one: once a termination signal has been noted and the
// game's thread has been inside one call into the server (marked by a ServerCallWatch::Call) for
// `patience` since, it runs `lastWords` (which writes the run's outputs; false when one failed) and
// ends the process with the signal's exit status (1 when lastWords failed). From then on the game's
// thread is held where it is when it leaves the call, so that nothing of the run changes meanwhile.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tangleburr::hosts {

class ServerCallWatch {
 public:
  ServerCallWatch(std::function<bool()> lastWords, std::chrono::milliseconds patience);
  ~ServerCallWatch();
  ServerCallWatch(const ServerCallWatch&) = delete;
  ServerCallWatch& operator=(const ServerCallWatch&) = delete;

  // Marks a call into the window server, on the game's thread; calls may nest.
  class Call {
   public:
    explicit Call(ServerCallWatch& watch);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    ServerCallWatch& watch_;
  };

 private:
  enum State : int { outside, inside, takenOver };

  void watch();

  std::function<bool()> lastWords_;
  std::chrono::milliseconds patience_;
  std::atomic<int> state_{outside};
  std::atomic<std::chrono::steady_clock::rep> entered_{0};  // when the call under way began
  int depth_ = 0;                                           // of the game's thread's calls
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tangleburr::hosts
