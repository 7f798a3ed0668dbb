#include "entry_options.h"

#include "list_files.h"

namespace {

INT32 IsOn(const std::u16string& text) { return text[0] != u'0' ? 1 : 0; }

// The buffer a size value is read into, in UTF-16 units with the terminator.
constexpr size_t kSizeValueChars = 100;

// A size value in megabytes as bytes: `empty` for an empty text, the
// largest window bound for a number that does not fit, 0 for no number.
ULONGLONG SizeBytes(const std::u16string& digits, ULONGLONG empty) {
  if (digits.empty()) return empty;
  size_t at = 0;
  while (at < digits.size() && (digits[at] == u' ' || digits[at] == u'\t')) ++at;
  bool negative = at < digits.size() && digits[at] == u'-';
  if (at < digits.size() && (digits[at] == u'-' || digits[at] == u'+')) ++at;
  ULONGLONG megabytes = 0;
  for (; at < digits.size() && digits[at] >= u'0' && digits[at] <= u'9'; ++at) {
    megabytes = megabytes * 10 + static_cast<ULONGLONG>(digits[at] - u'0');
    if (megabytes > kNoUpperSizeBound / kBytesPerMegabyte) return kNoUpperSizeBound;
  }
  return negative ? 0 : megabytes * kBytesPerMegabyte;
}

// Appends the drives of the text, split at single blanks: two blanks give an
// empty drive, one blank at the end none.
void ReadDrives(const std::u16string& text, PatternList* head) {
  PatternList* last = head;
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(u' ', start);
    size_t end = blank == std::u16string::npos ? text.size() : blank;
    std::u16string drive = text.substr(start, end - start);
    PatternList* node = AppendPatternNode(last, drive.c_str());
    if (node == nullptr) return;
    last = node;
    if (blank == std::u16string::npos) return;
    start = blank + 1;
  }
}

}  // namespace

INT32 ReadEntryOptions(const ScheduleEntry& entry, DefragJob* job, PatternList* head) {
  if (entry.Value(u"EveryStartup").empty() || entry.Value(u"Repeat").empty()) return 0;
  const std::u16string fillGaps = entry.Value(u"FillGaps");
  if (fillGaps.empty()) return 0;
  job->fillGaps = IsOn(fillGaps);
  const std::u16string freeSpace = entry.Value(u"FreeSpace");
  if (freeSpace.empty()) return 0;
  job->freeSpace = IsOn(freeSpace);
  const std::u16string optimizeDir = entry.Value(u"OptimizeDir");
  if (optimizeDir.empty()) return 0;
  job->optimizeDir = IsOn(optimizeDir);
  const std::u16string optimizeSystem = entry.Value(u"OptimizeSystem");
  job->optimizeSystem = optimizeSystem.empty() ? 0 : IsOn(optimizeSystem);
  const std::u16string sizeWindow = entry.Value(u"ExcludeFilesSize");
  if (sizeWindow.empty()) return 0;
  if (IsOn(sizeWindow)) {
    job->excludeSizeLow = SizeBytes(entry.Value(u"ExcludeSizeLow", kSizeValueChars), 0);
    job->excludeSizeHigh = SizeBytes(entry.Value(u"ExcludeSizeHigh", kSizeValueChars), kNoUpperSizeBound);
  } else {
    job->excludeSizeLow = 0;
    job->excludeSizeHigh = 0;
  }
  const std::u16string excludeFiles = entry.Value(u"ExcludeFiles");
  if (excludeFiles.empty()) return 0;
  if (IsOn(excludeFiles)) {
    job->excludeList = NewPatternList();
    if (job->excludeList != nullptr) ReadExcludeList(job->excludeList, job);
  }
  const std::u16string deleteFiles = entry.Value(u"DeleteFiles");
  if (deleteFiles.empty()) return 0;
  if (IsOn(deleteFiles)) {
    job->deleteList = NewPatternList();
    if (job->deleteList != nullptr) ReadDeleteList(job->deleteList, job);
  }
  const std::u16string drives = entry.Value(u"Drives");
  if (drives.empty()) return 0;
  ReadDrives(drives, head);
  return 1;
}
