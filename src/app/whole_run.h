#pragma once
// One whole run of the game on a host, as the program, the tests, the tools and the web page all
// play it: the game's state made, the program run until it ends, and its end turned into an exit
// status. Needs no platform: only the game and its services.

#include <optional>
#include <string>

#include "game/game_cycle.h"
#include "records/replay.h"
#include "services/program_exit.h"

namespace tangleburr::app {

struct RunEnd {
  int status;
  std::optional<services::ExitCause> cause;  // what ended a run that ended as the game ends it
  std::string message;                       // for a failure: what went wrong, one line
};

// Plays the program on `host` with the screen `display` (which keeps the last picture for a
// screenshot) until it ends. A failure that is none of the program's own (see currentFailure) is
// thrown on.
RunEnd playWholeRun(services::Host& host, services::DisplayState& display,
                    game::GameObserver* observer = nullptr);
// The same from `from`, a run's whole state in one of its ticks' pauses (a replay's): `display`
// takes its screen, which `host` is shown, and the program goes on from that pause. A point at
// the program's start (no tick ended) plays the whole run.
RunEnd playWholeRunFrom(services::Host& host, services::DisplayState& display,
                        const records::RunPoint& from, game::GameObserver* observer = nullptr);

}  // namespace tangleburr::app
