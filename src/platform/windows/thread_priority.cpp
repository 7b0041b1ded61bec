#include "platform/thread_priority.h"

#include <windows.h>

namespace tangleburr::hosts {

void raiseThreadPriority() {
  // Granted to any process of its own threads; "time critical" would go before the system's.
  (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

}  // namespace tangleburr::hosts
