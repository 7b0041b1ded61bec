#include "hosts/window_host.h"
#include "services/program_exit.h"

namespace tangleburr::hosts {

std::unique_ptr<services::Host> makeWindowHost(const WindowSettings& /*settings*/) {
  throw services::HostFailure("this build has no window");
}

}  // namespace tangleburr::hosts
