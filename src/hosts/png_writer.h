#pragma once
// The screen as an indexed PNG: 320x200, 8 bits per pixel, the 256 colours in force.

#include <string>

#include "services/display.h"

namespace tangleburr::hosts {

// Each 6-bit component v as the 8-bit value (v * 255 + 31) / 63, rounded down.
inline std::uint8_t eightBitComponent(std::uint8_t sixBit) {
  return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

std::string encodeScreenPng(const services::DisplayState& display);

}  // namespace tangleburr::hosts
