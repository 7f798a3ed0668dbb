// The figures of the analysis reports, computed once for every host: the
// console's printed reports, the HTML report and the windows' report texts
// show the same numbers from here.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// The fragmentation of a path: what the analysis found, or what is left of
// it once the defragment pass has made its files contiguous.
struct FragmentationFigures {
  ULONGLONG files;
  ULONGLONG directories;
  ULONGLONG megabytes;       // the fragmented clusters' bytes in whole megabytes
  INT32 hasSizeShare;        // 0 when the path has no file clusters (no share by size)
  ULONGLONG percentBySize;   // fragmented clusters of 100 file clusters; 0 without a share
  INT32 hasCountShare;       // 0 when the path has no items (no share by count)
  ULONGLONG percentByCount;  // fragmented items of 100 items; 0 without a share
};

// Whole megabytes (1,048,576 bytes) of bytes, rounded down.
ULONGLONG WholeMegabytes(ULONGLONG bytes);

// The fragmentation the analysis found.
FragmentationFigures FiguresBeforeDefragmentation(const DefragJob* job);

// The analysis figures less what the defragment pass made contiguous, each
// held at 0.
FragmentationFigures FiguresAfterDefragmentation(const DefragJob* job);
