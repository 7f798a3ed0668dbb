#include "entry_options.h"

#include "list_files.h"
#include "schedule_record.h"

namespace {

// The service takes a switch as on unless its text starts with '0'.
INT32 IsOn(const std::u16string& text) { return SwitchIsOn(text, SwitchRule::kFirstNotZero, false) ? 1 : 0; }

// The buffer a size value is read into, in UTF-16 units with the terminator.
constexpr size_t kSizeValueChars = 100;

// A size value in megabytes as bytes: `empty` for an empty text, the
// largest window bound for a number that does not fit, 0 for a negative one.
ULONGLONG SizeBytes(const std::u16string& digits, ULONGLONG empty) {
  ULONGLONG bytes = empty;
  ReadSizeBytes(digits, std::u16string::npos, SizeRule::kSignedClamped, empty, &bytes);
  return bytes;
}

// Appends the drives of the text behind the head, in order.
void ReadDrives(const std::u16string& text, PatternList* head) {
  PatternList* last = head;
  for (const std::u16string& drive : SplitScheduleDrives(text)) {
    PatternList* node = AppendPatternNode(last, drive.c_str());
    if (node == nullptr) return;
    last = node;
  }
}

}  // namespace

INT32 ReadEntryOptions(const ScheduleEntry& entry, DefragJob* job, PatternList* head) {
  if (entry.Value(kValueEveryStartup).empty() || entry.Value(kValueRepeat).empty()) return 0;
  const std::u16string fillGaps = entry.Value(kValueFillGaps);
  if (fillGaps.empty()) return 0;
  job->fillGaps = IsOn(fillGaps);
  const std::u16string freeSpace = entry.Value(kValueFreeSpace);
  if (freeSpace.empty()) return 0;
  job->freeSpace = IsOn(freeSpace);
  const std::u16string optimizeDir = entry.Value(kValueOptimizeDir);
  if (optimizeDir.empty()) return 0;
  job->optimizeDir = IsOn(optimizeDir);
  const std::u16string optimizeSystem = entry.Value(kValueOptimizeSystem);
  job->optimizeSystem = optimizeSystem.empty() ? 0 : IsOn(optimizeSystem);
  const std::u16string sizeWindow = entry.Value(kValueExcludeFilesSize);
  if (sizeWindow.empty()) return 0;
  if (IsOn(sizeWindow)) {
    job->excludeSizeLow = SizeBytes(entry.Value(kValueExcludeSizeLow, kSizeValueChars), 0);
    job->excludeSizeHigh = SizeBytes(entry.Value(kValueExcludeSizeHigh, kSizeValueChars), kNoUpperSizeBound);
  } else {
    job->excludeSizeLow = 0;
    job->excludeSizeHigh = 0;
  }
  const std::u16string excludeFiles = entry.Value(kValueExcludeFiles);
  if (excludeFiles.empty()) return 0;
  if (IsOn(excludeFiles)) {
    job->excludeList = NewPatternList();
    if (job->excludeList != nullptr) ReadExcludeList(job->excludeList, job);
  }
  const std::u16string deleteFiles = entry.Value(kValueDeleteFiles);
  if (deleteFiles.empty()) return 0;
  if (IsOn(deleteFiles)) {
    job->deleteList = NewPatternList();
    if (job->deleteList != nullptr) ReadDeleteList(job->deleteList, job);
  }
  const std::u16string drives = entry.Value(kValueDrives);
  if (drives.empty()) return 0;
  ReadDrives(drives, head);
  return 1;
}
