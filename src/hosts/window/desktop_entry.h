#pragma once
// What the program runs without --headless: the session played in a window, live or watching a
// demo, whose last picture stays until a key is pressed.

#include <ostream>

#include "app/options.h"
#include "platform/run_files.h"

namespace tangleburr::hosts {

// Plays the session of `options` (parsed, its files checked distinct) in a window and returns
// the exit status.
int runDesktop(const app::Options& options, app::RunFiles& files, std::ostream& err);

}  // namespace tangleburr::hosts
