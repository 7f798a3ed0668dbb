#include "free_space.h"

#include <cstddef>
#include <cstring>

#include "disk_busy.h"
#include "engine_io.h"
#include "free_space_map.h"

namespace {

// The runs seen so far and what each rule keeps of them.
struct RunSearch {
  ULONGLONG from;
  ULONGLONG minLength;
  INT32 mode;
  bool haveLast = false;  // last qualifying run (last fit)
  ULONGLONG lastStart = 0, lastEnd = 0;
  bool haveLargest = false;
  ULONGLONG largestStart = 0, largestEnd = 0;

  // Judges the free run [start, end). The bitmap page may begin below
  // `from` (its start is rounded down to a whole byte), so the run is first
  // cut to begin at `from`: a run that reached into the front zones must
  // neither be taken nor win the largest-run rule with its part below
  // `from`. Answers true when a first-fit search may stop with this run.
  bool Judge(ULONGLONG start, ULONGLONG end) {
    if (start < from) start = from;
    if (end <= start) return false;
    const ULONGLONG length = end - start;
    if (length >= minLength) {
      if (mode == kFirstFit) {
        lastStart = start;
        lastEnd = end;
        haveLast = true;
        return true;
      }
      if (mode == kLastFit) {
        lastStart = start;
        lastEnd = end;
        haveLast = true;
      }
    }
    if (!haveLargest || length > largestEnd - largestStart) {
      largestStart = start;
      largestEnd = end;
      haveLargest = true;
    }
    return false;
  }
};

INT32 Answer(ULONGLONG start, ULONGLONG end, ULONGLONG* startOut, ULONGLONG* endOut) {
  if (startOut != nullptr) *startOut = start;
  if (endOut != nullptr) *endOut = end;
  return 1;
}

}  // namespace

INT32 FindFreeRun(ULONGLONG from, ULONGLONG to, ULONGLONG minLength, INT32 noLargest, INT32 mode,
                  ULONGLONG* startOut, ULONGLONG* endOut, INT32 allowZone, DefragJob* job) {
  if (job == nullptr || from >= job->totalClusters) return 0;
  const ULONGLONG zonesEnd = job->fastAreaClusters + job->directoryZoneClusters;
  if (allowZone == 0 && from < zonesEnd) from = zonesEnd;

  if (!KeepBitmapPage(job, from)) return 0;
  const FreeSpaceMap* map = job->freeSpaceMap;
  if (from >= map->volumeEnd) return 0;
  if (to == 0) to = map->volumeEnd;
  // The walk begins on the whole byte holding `from`, as a bitmap answer
  // does, and never walks the volume's last partial byte.
  const ULONGLONG limit = to < map->scanEnd ? to : map->scanEnd;
  RunSearch search{from, minLength, mode};
  ULONGLONG position = from & ~7ULL;
  bool previousUsed = true;
  ULONGLONG candidate = 0;
  while (position < limit) {
    if (!KeepBitmapPage(job, position)) return 0;
    const ULONGLONG pageEnd = (position / kBitmapPageClusters + 1) * kBitmapPageClusters;
    const ULONGLONG stop = pageEnd < limit ? pageEnd : limit;
    // From one change of state to the next: a free run opens at a free
    // cluster after a used one and ends at the next used cluster.
    while (position < stop) {
      const ULONGLONG next = NextCluster(map, position, stop, !previousUsed);
      position = next;
      if (next == stop) break;
      if (previousUsed) {
        candidate = next;
      } else if (search.Judge(candidate, next)) {
        return Answer(search.lastStart, search.lastEnd, startOut, endOut);
      }
      previousUsed = !previousUsed;
    }
  }

  // The run still open where the scan stopped.
  if (!previousUsed && search.Judge(candidate, position)) {
    return Answer(search.lastStart, search.lastEnd, startOut, endOut);
  }
  if (mode == kLastFit && search.haveLast) {
    return Answer(search.lastStart, search.lastEnd, startOut, endOut);
  }
  if (noLargest == 0 && search.haveLargest) {
    return Answer(search.largestStart, search.largestEnd, startOut, endOut);
  }
  return 0;
}
