#pragma once
// Headless playback: a demo played on the host that does nothing, so no window, no terminal and
// no pauses.

#include "hosts/headless/null_host.h"
#include "records/demo_playback.h"

namespace tangleburr::hosts {

namespace detail {
// Holds the host under the playback, so that it is made before the playback that uses it.
struct HeadlessMachine {
  NullHost machine;
};
}  // namespace detail

class HeadlessHost final : private detail::HeadlessMachine, public records::DemoPlayback {
 public:
  explicit HeadlessHost(const records::Demo& demo) : DemoPlayback(machine, demo) {}
  HeadlessHost(const records::Demo& demo, float timeOfDay)
      : DemoPlayback(machine, demo, timeOfDay) {}
};

}  // namespace tangleburr::hosts
