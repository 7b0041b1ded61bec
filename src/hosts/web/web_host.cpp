#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "hosts/common/local_time.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

using Clock = TickPacer::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// How often a wait for a key looks at the keyboard again.
constexpr unsigned kWaitStepMs = 8;
// How often a pause in a hidden tab looks whether the tab is shown again.
constexpr unsigned kHiddenStepMs = 100;
// How far behind the pace a pause may begin and still be made up. A browser's timers wake 4 ms
// late at the soonest once they nest, which a fast pace (up to 1000 ticks a second) has to make up
// over the following ticks to keep its rate.
constexpr std::chrono::milliseconds kLongestCatchUp{20};

}  // namespace

WebHost::WebHost(const WebSettings& settings, WebKeyboard& keyboard, const PageState& page,
                 std::function<void(services::ScreenView)> show)
    : settings_(settings),
      keyboard_(keyboard),
      page_(page),
      show_(std::move(show)),
      pacer_(settings.pace, kLongestCatchUp) {}

void WebHost::checkStop() const {
  if (page_.stopRequested) {
    throw services::ProgramExit{0, services::ExitCause::windowClosed};
  }
}

std::optional<std::uint8_t> WebHost::pollKeyByte() {
  checkStop();
  return keyboard_.queue().take();
}

std::uint8_t WebHost::waitKeyByte() {
  for (;;) {
    checkStop();
    if (const auto byte = keyboard_.queue().take()) {
      return *byte;
    }
    emscripten_sleep(kWaitStepMs);
  }
}

void WebHost::pause(const KeyDelivery& deliver) {
  checkStop();
  Clock::time_point end = pacer_.pauseEnd(Clock::now());
  const KeyQueue::PauseDelivery delivery(keyboard_.queue(), deliver);
  // Timers wake a little late rather than early, so a sleep ends up to a millisecond short of
  // the deadline and the tick then goes on.
  for (;;) {
    if (page_.hidden) {
      // A hidden tab stops the clock: the ticks go on when it is shown again, at the pace,
      // without a burst of the ticks it missed.
      while (page_.hidden) {
        emscripten_sleep(kHiddenStepMs);
        checkStop();
      }
      pacer_.restart();
      end = pacer_.pauseEnd(Clock::now());
    }
    const double left = Milliseconds(end - Clock::now()).count();
    if (left < 1.0) {
      return;
    }
    emscripten_sleep(static_cast<unsigned>(std::floor(left)));
    checkStop();
  }
}

float WebHost::timeOfDay() {
  if (settings_.timeOfDay) {
    return *settings_.timeOfDay;
  }
  return localTimeOfDay();
}

}  // namespace tangleburr::hosts
