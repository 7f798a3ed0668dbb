// A count of the clusters FSCTL_MOVE_FILE moved, for the benchmarks.
//
// Every move that commits adds its cluster count. QUARN_MOVE_COUNT_FILE=PATH
// in the environment makes every volume's device, once it is closed (at
// unmount, or at the process's exit), write "<clusters> <moves>" (the
// clusters moved and the moves that committed so far in the process, as
// decimal numbers) into PATH: after the process ends, PATH holds the figures
// of its whole run. Without the variable nothing is written. The count only
// observes; no move depends on it.
#pragma once

#include <cstdint>

namespace quarn::ntfs {

// Counts one committed move of `clusters` clusters.
void CountMovedClusters(uint64_t clusters);

// Writes the counts into the file named by QUARN_MOVE_COUNT_FILE (replacing
// it); nothing when the variable is not set. A file that cannot be written
// is reported on stderr.
void ReportMovedClusters();

}  // namespace quarn::ntfs
