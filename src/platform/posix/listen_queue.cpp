#include "platform/posix/listen_queue.h"

#include <sys/socket.h>

namespace tangleburr::hosts {

bool widenListenQueue(int descriptor, int connections) {
  // listen() again on a socket that listens only sets its queue's length.
  return descriptor >= 0 && ::listen(descriptor, connections) == 0;
}

void setExclusiveListenOptions(int descriptor) {
  const int yes = 1;
  ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace tangleburr::hosts
