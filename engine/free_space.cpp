#include "free_space.h"

#include <cstddef>
#include <cstring>

#include "disk_busy.h"
#include "engine_io.h"

namespace {

// The bitmap answer: its 16-byte header, then one page of bitmap.
constexpr DWORD kHeaderBytes = offsetof(VOLUME_BITMAP_BUFFER, Buffer);
constexpr DWORD kAnswerBytes = kHeaderBytes + kBitmapPageBytes;
static_assert(kAnswerBytes == 32784);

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

  RunSearch search{from, minLength, mode};
  ULONGLONG position = from;
  bool previousUsed = true;
  ULONGLONG candidate = 0;
  bool firstPage = true;
  alignas(8) BYTE answer[kAnswerBytes];
  for (;;) {
    WaitWhileDiskBusy(job);
    STARTING_LCN_INPUT_BUFFER request{};
    request.StartingLcn.QuadPart = static_cast<LONGLONG>(position);
    DWORD returned = 0;
    const BOOL ok =
        Io().control(job->volume, FSCTL_GET_VOLUME_BITMAP, &request, sizeof request, answer, sizeof answer,
                     &returned);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return 0;
    if (returned < kHeaderBytes || returned > kAnswerBytes) return 0;
    VOLUME_BITMAP_BUFFER header;
    std::memcpy(&header, answer, kHeaderBytes);
    const ULONGLONG pageStart = static_cast<ULONGLONG>(header.StartingLcn.QuadPart);
    const ULONGLONG pageClusters = static_cast<ULONGLONG>(header.BitmapSize.QuadPart);
    const ULONGLONG volumeEnd = pageStart + pageClusters;
    if (position >= volumeEnd) return 0;
    if (to == 0) to = volumeEnd;
    // The first page may start below the position (whole bytes); a later
    // one must continue where the previous stopped, never walk bits twice.
    if (firstPage) {
      position = pageStart;
      firstPage = false;
    } else if (pageStart > position) {
      return 0;
    }

    ULONGLONG bytes = pageClusters / 8;
    if (bytes > kBitmapPageBytes) bytes = kBitmapPageBytes;
    if (bytes > returned - kHeaderBytes) bytes = returned - kHeaderBytes;
    if (bytes == 0) break;  // nothing to walk: the scan ends here
    const ULONGLONG pageEnd = pageStart + bytes * 8;
    const BYTE* bits = answer + kHeaderBytes;
    while (position < pageEnd && position < to) {
      const ULONGLONG bit = position - pageStart;
      const bool used = (bits[bit / 8] >> (bit % 8)) & 1;
      if (used && !previousUsed) {
        if (search.Judge(candidate, position)) {
          return Answer(search.lastStart, search.lastEnd, startOut, endOut);
        }
      } else if (!used && previousUsed) {
        candidate = position;
      }
      previousUsed = used;
      ++position;
    }
    if (error != ERROR_MORE_DATA || position >= volumeEnd || position >= to) break;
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
