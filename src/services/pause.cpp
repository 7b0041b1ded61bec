/*
 * Lends the host's pause a callback that delivers key bytes and flags Escape's press.
 */
#include "services/pause.h"

#include "services/services.h"

namespace tangleburr::services {

void pause(Services& services) {
  services.host.pause(
      [&services](std::uint8_t byte) { return deliverKeyByteInPause(services.keyboard, byte); });
}

}  // namespace tangleburr::services
