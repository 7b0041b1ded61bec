#pragma once
// The queue of connections that a listening socket keeps for the server to accept, for a server
// whose library opens it too short (Debian's cpp-httplib: 5, so that a burst of clients is
// refused by the kernel before the server sees it).

namespace tangleburr::hosts {

// Makes the queue of the listening socket `descriptor` hold `connections`; false when it cannot.
bool widenListenQueue(int descriptor, int connections);

}  // namespace tangleburr::hosts
