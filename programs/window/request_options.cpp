/*
 * Turns the options read from the pages into fields of a DefragJob: size bounds parsed from edit
 * text, low priority, analyse-only or pass switches, and pattern lists made on the job and filled
 * from their files.
 */
#include "request_options.h"

#include "list_files.h"
#include "size_text.h"

// bytes is preset to emptyValue, the same value ReadSizeBytes is given for an empty text.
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
  // An analyse-only job gets no pass switches.
  if (options.analyzeOnly) {
    job->analyzeOnly = 1;
  } else {
    SetPassSwitches(options.passes, job);
  }
  // listsMade stays true when neither list is asked for; a failed list leaves its job field null.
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
