#pragma once
// A clip made on a thread of its own (the viewer's clip key), so that the viewer goes on
// meanwhile: the clip's ticks encoded from the snapshot before them, its bytes kept until it is
// saved. It stops within 64 ticks once told to (or destroyed).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "records/clip.h"
#include "records/demo.h"
#include "records/replay.h"

namespace tangleburr::hosts {

class ClipJob {
 public:
  // Starts at once; `demo` outlives the job.
  ClipJob(records::ClipEncoder encode, const records::Demo& demo, float timeOfDay, int pace,
          records::ClipRange range, std::unique_ptr<records::RunPoint> from, std::string name);
  ~ClipJob();
  ClipJob(const ClipJob&) = delete;
  ClipJob& operator=(const ClipJob&) = delete;

  bool finished() const { return finished_.load(); }
  // How far it is, 0 to 99.
  int percent() const;
  // Once finished: the clip's bytes, or why there are none.
  const std::string& bytes() const { return bytes_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

 private:
  class Progress;

  std::string name_;
  std::uint32_t total_;
  std::atomic<std::uint32_t> done_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::string bytes_;  // the thread's until finished
  std::string error_;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace tangleburr::hosts
