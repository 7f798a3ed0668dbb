#include "request_options.h"

#include "list_files.h"

ULONGLONG SizeBoundBytes(const std::u16string& text, ULONGLONG emptyValue) {
  if (text.empty()) return emptyValue;
  std::u16string digits = text.substr(0, 9);
  size_t at = 0;
  while (at < digits.size() && (digits[at] == u' ' || digits[at] == u'\t')) ++at;
  bool negative = false;
  if (at < digits.size() && (digits[at] == u'-' || digits[at] == u'+')) negative = digits[at++] == u'-';
  long long number = 0;
  while (at < digits.size() && digits[at] >= u'0' && digits[at] <= u'9')
    number = number * 10 + (digits[at++] - u'0');
  if (negative) number = -number;
  // Nine digits of megabytes stay far inside 64 bits; a negative bound
  // wraps as the signed number would.
  return static_cast<ULONGLONG>(number) * 1048576ULL;
}

bool ApplyRequestOptions(const RequestOptions& options, DefragJob* job) {
  if (options.sizeWindow) {
    job->excludeSizeLow = SizeBoundBytes(options.sizeLowText, 0);
    job->excludeSizeHigh = SizeBoundBytes(options.sizeHighText, kNoUpperSizeBound);
  }
  if (options.lowPriority) job->lowPriority = 1;
  if (options.analyzeOnly) {
    job->analyzeOnly = 1;
  } else {
    if (options.fillGaps) job->fillGaps = 1;
    if (!options.optimizeDir) job->optimizeDir = 0;
    if (!options.freeSpace) job->freeSpace = 0;
    if (options.optimizeSystem) job->optimizeSystem = 1;
  }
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
