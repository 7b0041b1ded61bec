/*
 * Encodes one clip on its own thread: the encoder reports to Progress, which publishes the count
 * and throws Stopped to unwind the encoder once a stop is asked for.
 */
#include "viewer/clip_job.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

namespace tangleburr::hosts {

class ClipJob::Progress final : public records::PassProgress {
 public:
  struct Stopped {};
  explicit Progress(ClipJob& job) : job_(job) {}
  void passing(std::uint32_t done, std::uint32_t /*total*/) override {
    job_.done_.store(done);
    if (job_.stop_.load()) {
      throw Stopped{};
    }
  }

 private:
  ClipJob& job_;
};

ClipJob::ClipJob(records::ClipEncoder encode, const records::Demo& demo, float timeOfDay, int pace,
                 records::ClipRange range, std::unique_ptr<records::RunPoint> from,
                 std::string name)
    : name_(std::move(name)), total_(range.lastTick - range.firstTick + 1) {
  thread_ = std::thread([this, encode, &demo, timeOfDay, pace, range, point = std::move(from)]() {
    Progress progress(*this);
    try {
      encode({demo, timeOfDay, 2, pace, range, point.get(), &progress},
             [this](std::string_view bytes) { bytes_.append(bytes); });
    } catch (const Progress::Stopped&) {
    } catch (const std::bad_alloc&) {
      error_ = "out of memory";
    } catch (const std::exception& failure) {
      error_ = failure.what();
    }
    // Stored after bytes_ and error_ are written, so a reader that sees true sees both complete; a
    // stopped job gets here too, with error_ empty.
    finished_.store(true);
  });
}

ClipJob::~ClipJob() {
  // The flag goes up before the join, which would otherwise wait for the whole encoding.
  stop_.store(true);
  thread_.join();
}

int ClipJob::percent() const {
  return static_cast<int>(std::min<std::uint64_t>(99, std::uint64_t{done_.load()} * 100 / total_));
}

}  // namespace tangleburr::hosts
