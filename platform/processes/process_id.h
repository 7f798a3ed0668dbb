// The id of the calling process, asked of the kernel once: the layer checks
// it on every volume operation (is this the process that opened the device,
// or a child made by fork()?).
#pragma once

#include <sys/types.h>

namespace quarn {

// getpid(), kept; a child made by fork() asks afresh.
pid_t OwnProcessId();

}  // namespace quarn
