#pragma once
// The tick's pause, its last step: how long it takes is the host's pace. The keyboard's bytes
// that arrive meanwhile reach the latch at once (see deliverKeyByteInPause).

namespace tangleburr::services {

struct Services;

void pause(Services& services);

}  // namespace tangleburr::services
