// The prefetch layout list of the Windows folder, read into the system pass's
// queue.
#pragma once

#include <windows.h>

#include "system_pass.h"

// Reads the layout list (UTF-16LE, lines ending in CR; a LF is dropped, a
// byte-order mark stays part of the first line) and queues every line that
// names a file of the job's volume that is not a folder, opens for a query,
// has 1 to kLayoutFileMaxClusters clusters (any readable count for a path
// under system32\config with the policy's layoutHivesAnySize) and holds no
// "$"; each one taken adds its clusters to layoutClusters and one to
// layoutFiles. Answers 1 when the list could be opened and read, 0 when the
// Windows folder, the list or a buffer for it could not be had (nothing
// queued then).
INT32 ReadPrefetchLayout(LayoutQueue* queue, DefragJob* job);
