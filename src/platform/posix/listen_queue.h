#pragma once
// A listening socket as a server needs it where its library sets it up otherwise (Debian's
// cpp-httplib): a queue long enough for a burst of clients (its own is 5, so that the kernel
// refuses or resets the rest), and a port that no other server may take while it listens (it
// sets SO_REUSEPORT, so that a second server on the same port shares its connections at random).

namespace tangleburr::hosts {

// Makes the queue of the listening socket `descriptor` hold `connections`; false when it cannot.
bool widenListenQueue(int descriptor, int connections);

// The options for a socket that is to listen, set before it is bound: its address may be bound
// again at once after a restart (SO_REUSEADDR), and the port is its alone (no SO_REUSEPORT).
void setExclusiveListenOptions(int descriptor);

}  // namespace tangleburr::hosts
