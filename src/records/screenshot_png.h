#pragma once
// The screen as an indexed PNG: 320x200, 8 bits per pixel, the 256 colours in force.

#include <string>

#include "services/display.h"

namespace tangleburr::records {

// Throws OutputError when the picture cannot be compressed.
std::string encodeScreenPng(const services::DisplayState& display);

}  // namespace tangleburr::records
