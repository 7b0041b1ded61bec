#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "services/clock_random.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {
namespace {

// How often a wait for a key looks at the keyboard again.
constexpr unsigned kWaitStepMs = 8;
// How often a pause in a hidden tab looks whether the tab is shown again.
constexpr unsigned kHiddenStepMs = 100;
// A pause that starts later than this after its tick's due time starts the pace afresh rather
// than catching up; at least one tick period. Above the browser's shortest timer (4 ms once
// timers nest), so that fast paces still reach their rate.
constexpr double kLongestCatchUpMs = 20;

// The local clock's fields, as the page's Date gives them.
EM_JS(void, tangleburr_local_time, (int* fields), {
  const now = new Date();
  const index = fields >> 2;
  HEAP32[index] = now.getHours();
  HEAP32[index + 1] = now.getMinutes();
  HEAP32[index + 2] = now.getSeconds();
  HEAP32[index + 3] = Math.floor(now.getMilliseconds() / 10);
});

}  // namespace

void WebHost::checkStop() const {
  if (page_.stopRequested) {
    throw services::ProgramExit{0, services::ExitCause::windowClosed};
  }
}

std::optional<std::uint8_t> WebHost::pollKeyByte() {
  checkStop();
  return keyboard_.take();
}

std::uint8_t WebHost::waitKeyByte() {
  for (;;) {
    checkStop();
    if (const auto byte = keyboard_.take()) {
      return *byte;
    }
    emscripten_sleep(kWaitStepMs);
  }
}

void WebHost::pause(const KeyDelivery& deliver) {
  checkStop();
  const double period = 1000.0 / std::max(settings_.pace, 1);
  double now = emscripten_get_now();
  deadline_ = deadline_ ? *deadline_ + period : now + period;
  if (now - *deadline_ > std::max(period, kLongestCatchUpMs)) {
    deadline_ = now + period;  // far behind (a wait, a stall): start the pace afresh
  }
  struct DeliveryScope {
    WebKeyboard& keyboard;
    ~DeliveryScope() { keyboard.stopDelivery(); }
  } scope{keyboard_};
  keyboard_.startDelivery(deliver);
  // Timers fire a little late rather than early, so a sleep ends up to a millisecond short of
  // the deadline and the tick then goes on.
  while (*deadline_ - now >= 1.0 || page_.hidden) {
    if (page_.hidden) {
      // A hidden tab stops the clock: the ticks go on when it is shown again, at the pace,
      // without a burst of the ticks it missed.
      while (page_.hidden) {
        emscripten_sleep(kHiddenStepMs);
        checkStop();
      }
      deadline_ = emscripten_get_now() + period;
    } else {
      emscripten_sleep(static_cast<unsigned>(std::floor(*deadline_ - now)));
      checkStop();
    }
    now = emscripten_get_now();
  }
}

float WebHost::timeOfDay() {
  if (settings_.timeOfDay) {
    return *settings_.timeOfDay;
  }
  int fields[4] = {};
  tangleburr_local_time(fields);
  return services::secondsSinceMidnight(
      services::LocalTime{fields[0], fields[1], fields[2], fields[3]});
}

}  // namespace tangleburr::hosts
