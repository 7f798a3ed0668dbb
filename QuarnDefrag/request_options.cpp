/*
 * Copies the user's request choices into a defragmentation job before it runs, and touches only
 * the fields those choices change.
 */
#include "request_options.h"

#include "list_files.h"
#include "size_text.h"

// bytes starts as emptyValue, so if ReadSizeBytes does not store a value the caller gets
// emptyValue back.
ULONGLONG SizeBoundBytes(const std::u16string& text, ULONGLONG emptyValue) {
  ULONGLONG bytes = emptyValue;
  ReadSizeBytes(text, kSizeEditChars, SizeRule::kSignedWraps, emptyValue, &bytes);
  return bytes;
}

bool ApplyRequestOptions(const RequestOptions& options, DefragJob* job) {
  if (options.sizeWindow) {
    job->excludeSizeLow = SizeBoundBytes(options.sizeLowText, 0);
    job->excludeSizeHigh = SizeBoundBytes(options.sizeHighText, kNoUpperSizeBound);
  }
  if (options.lowPriority) job->lowPriority = 1;
  // For an analysis-only request, the job's pass options all stay as they were.
  if (options.analyzeOnly) {
    job->analyzeOnly = 1;
  } else {
    if (options.fillGaps) job->fillGaps = 1;
    if (!options.optimizeDir) job->optimizeDir = 0;
    if (!options.freeSpace) job->freeSpace = 0;
    if (options.optimizeSystem) job->optimizeSystem = 1;
  }
  // Becomes false when either pattern list cannot be allocated; the other list is still made and
  // read.
  bool listsMade = true;
  if (options.excludeList) {
    job->excludeList = NewPatternList();
    if (job->excludeList != nullptr) ReadExcludeList(job->excludeList, job);
    else listsMade = false;
  }
  if (options.deleteList) {
    job->deleteList = NewPatternList();
    if (job->deleteList != nullptr) ReadDeleteList(job->deleteList, job);
    else listsMade = false;
  }
  return listsMade;
}
