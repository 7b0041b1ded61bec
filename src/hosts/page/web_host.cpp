#include "hosts/page/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/local_time.h"
#include "services/program_exit.h"
#include "viewer/viewer.h"

namespace tangleburr::hosts {
namespace {

using Clock = TickPacer::Clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// The longest a wait sleeps without being woken: the page wakes it at once when a key arrives,
// the tab is shown again or the run is to stop.
constexpr unsigned kLongestWaitMs = 250;
// How far behind the pace a pause may begin and still be made up. A browser's timers wake 4 ms
// late at the soonest once they nest, which a fast pace (up to 1000 ticks a second) has to make up
// over the following ticks to keep its rate.
constexpr std::chrono::milliseconds kLongestCatchUp{20};

// Sleeps until the page wakes the run (Module.tangleburrWake) or `ms` milliseconds have passed.
// Listed in the link's ASYNCIFY_IMPORTS: the run returns to the browser meanwhile.
// clang-format off
EM_JS(void, tangleburr_wait_for_page, (unsigned ms), {
  return Asyncify.handleSleep((wakeUp) => {
    const wake = () => {
      if (Module.tangleburrWake === wake) {
        Module.tangleburrWake = null;
        clearTimeout(timer);
        wakeUp();
      }
    };
    const timer = setTimeout(wake, ms);
    Module.tangleburrWake = wake;
  });
});

// Tells the page that the game may have drawn since its last frame: the game draws only between
// the host's calls, so each sleep begins with this.
EM_JS(void, tangleburr_frame_due, (), {
  if (Module.tangleburrFrameDue) {
    Module.tangleburrFrameDue();
  }
});
// clang-format on

void sleepFor(unsigned ms) {
  tangleburr_frame_due();
  emscripten_sleep(ms);
}

void waitForPage(unsigned ms) {
  tangleburr_frame_due();
  tangleburr_wait_for_page(ms);
}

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

bool WebHost::standing() const {
  return page_.hidden || page_.pageHasKeys || keyboard_.queue().frozen();
}

bool WebHost::standStill() {
  if (!standing()) {
    return false;
  }
  const auto stoodFrom = Clock::now();
  while (standing()) {
    waitForPage(kLongestWaitMs);
    checkStop();
  }
  pacer_.stoodStill(Clock::now() - stoodFrom);
  return true;
}

std::optional<std::uint8_t> WebHost::pollKeyByte() {
  checkStop();
  if (keyboard_.queue().frozen()) {  // the Pause key's last byte went to this read, or the page
    keyboard_.queue().holdRead();    // was left
  }
  standStill();
  return keyboard_.queue().takeForRead();
}

std::uint8_t WebHost::waitKeyByte() {
  for (;;) {
    checkStop();
    standStill();
    if (const auto byte = keyboard_.queue().take()) {
      return *byte;
    }
    waitForPage(kLongestWaitMs);
  }
}

void WebHost::pause(const KeyDelivery& deliver) {
  checkStop();
  Clock::time_point end = pacer_.delayEnd(Clock::now());
  const KeyQueue::DelayDelivery delivery(keyboard_.queue(), deliver);
  // A browser's timers count whole milliseconds and wake a fraction of one late: the sleep ends
  // short of the deadline by less than a millisecond, and the rest is waited out on the clock,
  // so that every tick begins on its deadline rather than on the timers' millisecond grid.
  for (;;) {
    if (standStill()) {
      end = pacer_.currentDelayEnd();  // later by the time the game stood
    }
    const double left = Milliseconds(end - Clock::now()).count();
    if (left < 1.0) {
      tangleburr_frame_due();
      while (Clock::now() < end) {
      }
      return;
    }
    sleepFor(static_cast<unsigned>(std::floor(left)));
    checkStop();
  }
}

records::PassProgress& WebHost::firstPass(PageViewer& viewer) {
  firstPass_.emplace(*this, viewer);
  return *firstPass_;
}

void WebHost::FirstPass::passing(std::uint32_t done, std::uint32_t total) {
  if (over_) {
    return;
  }
  viewer_.firstPass = true;
  viewer_.firstPassDone = done;
  viewer_.firstPassTotal = total;
  host_.checkStop();
  // A slice of about 30 ms at a time, then the page's turn: its frames, its events.
  const double now = emscripten_get_now();
  if (lastSleep_ < 0) {
    lastSleep_ = now;
  } else if (now - lastSleep_ >= 30) {
    sleepFor(0);
    lastSleep_ = emscripten_get_now();
    host_.checkStop();
  }
}

services::ProgramExit WebHost::watch(records::Replay& replay, PageViewer& page) {
  if (firstPass_) {
    firstPass_->end();
  }
  page.firstPass = false;
  Viewer viewer(replay, settings_.pace);
  viewer.seek(0);
  const services::DisplayState& display = replay.display();
  show_({display.screenPixels.data(), display.palette.data()});
  ViewerKeys keys;
  page.length = replay.timeline().length;
  page.played.clear();
  for (const std::string& line : playedWithLines(replay.demo().playedWith)) {
    page.played += (page.played.empty() ? "" : "\n") + line;
  }
  auto last = Clock::now();
  try {
    for (;;) {
      checkStop();
      while (const auto byte = keyboard_.takeViewerByte()) {
        if (const auto command = keys.feed(*byte)) {
          if (*command == ViewerCommand::stopWatching) {
            return {0, services::ExitCause::watchingStopped};
          }
          if (*command == ViewerCommand::playFromHere) {
            page.playFromHere = true;
            continue;
          }
          viewer.apply(*command);  // the page's screenshot is its button's: F12 does nothing
        }
      }
      if (page.seek) {
        viewer.seek(*page.seek);
        page.seek.reset();
      }
      if (page.playFromHere) {
        page.playFromHere = false;
        viewer.standAtShownTick();
        page.tick = viewer.tick();
        return {0, services::ExitCause::takenOver};
      }
      if (page.play) {
        if (*page.play) {
          viewer.play();
        } else {
          viewer.pause();
        }
        page.play.reset();
      }
      if (page.speed) {
        viewer.setSpeed(*page.speed);
        page.speed.reset();
      }
      const auto now = Clock::now();
      // A hidden tab or the page's own keys stop the viewer's clock, as it stops the game's.
      const double elapsed =
          page_.hidden || page_.pageHasKeys ? 0 : Milliseconds(now - last).count();
      last = now;
      const bool wasPlaying = viewer.playing();
      viewer.advance(elapsed);
      viewer.takeChanged();
      page.tick = viewer.tick();
      page.playing = viewer.playing();
      page.status = viewer.statusLine();
      if (viewer.ended() && wasPlaying) {
        return {0, services::ExitCause::demoEnded};  // played to the end: the demo has ended
      }
      const auto due = viewer.millisecondsToNextTick();
      const double wait = due ? std::max(0.0, *due) : kLongestWaitMs;
      waitForPage(static_cast<unsigned>(std::min<double>(std::ceil(wait), kLongestWaitMs)));
    }
  } catch (const services::ProgramExit& exit) {
    return exit;
  }
}

float WebHost::timeOfDay() {
  if (settings_.timeOfDay) {
    return *settings_.timeOfDay;
  }
  return localTimeOfDay();
}

}  // namespace tangleburr::hosts
