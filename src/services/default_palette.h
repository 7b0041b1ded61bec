#pragma once
// The VGA default 256-colour palette, 6 bits per component, that the graphics screen starts with.

#include <array>

#include "services/host.h"

namespace tangleburr::services {

extern const std::array<Rgb6, 256> defaultPalette;

}  // namespace tangleburr::services
