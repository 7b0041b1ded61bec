#pragma once
// A higher priority for the thread that paces the ticks and presents the pictures, so that a busy
// machine keeps it on time. Declared for every platform; each room defines it.

namespace tangleburr::hosts {

// Raises the calling thread's priority as far as the system grants it without asking: a
// real-time one where allowed, else a higher share of the processor, else nothing (silently,
// as a player's system owes no such thing). Only for a thread that sleeps between its ticks:
// a thread that never waits would keep others from the processor.
void raiseThreadPriority();

}  // namespace tangleburr::hosts
