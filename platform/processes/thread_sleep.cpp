// Sleep, in the machine's time (time_scale.h).

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "machine/time_scale.h"
#include "win/sync.h"

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  if (dwMilliseconds == INFINITE) {
    for (;;) pause();
  }
  dwMilliseconds = quarn::HostMilliseconds(dwMilliseconds);
  timespec left{static_cast<time_t>(dwMilliseconds / 1000),
                static_cast<long>(dwMilliseconds % 1000) * 1000000L};
  // A signal handler interrupting the sleep does not shorten it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
