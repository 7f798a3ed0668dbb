/*
 * Builds the boot-time request from the Additional operations options and a list of drives. The
 * request is one command line with switches in a fixed order, preceded by a disk-check entry for
 * each drive when a check is asked for. WriteBootTimeRequest hands these entries to
 * StoreBootTimeRequest. SizeEditMegabytes turns the text of the size edits into the megabyte
 * bounds.
 */
#include "boot_request_entries.h"

#include "boot_execute_list.h"
#include "boot_request.h"
#include "size_text.h"
#include "utf16_text.h"

LONGLONG SizeEditMegabytes(const std::u16string& text, LONGLONG emptyValue) {
  // An empty edit gives the caller's own value rather than 0.
  if (text.empty()) return emptyValue;
  ULONGLONG megabytes = 0;
  ReadSizeMegabytes(text, kSizeEditChars, SizeRule::kSignedWraps, &megabytes);
  return static_cast<LONGLONG>(megabytes);
}

std::vector<std::u16string> BootRequestEntries(const BootRequestOptions& options,
                                               const std::vector<std::u16string>& drives,
                                               INT32 restartAfter, INT32 check) {
  // For example, with gaps filled, free space off, no other options, no restart, drives C: and D:,
  // and the exclusion list used, the line is the entry followed by " -fg -dfs -s1 C: D: -xf".
  std::u16string line = kBootTimeEntry;
  if (options.passes.fillGaps) line += u" -fg";
  if (!options.passes.optimizeDir) line += u" -dod";
  if (!options.passes.freeSpace) line += u" -dfs";
  if (options.passes.optimizeSystem) line += u" -os";
  // A bound of 0 adds no switch.
  if (options.excludeSizeLowMb != 0)
    line += u" -xsl " + Utf16FromAscii(std::to_string(options.excludeSizeLowMb));
  if (options.excludeSizeHighMb != 0)
    line += u" -xsh " + Utf16FromAscii(std::to_string(options.excludeSizeHighMb));
  if (options.useDeleteList) line += u" -del";
  line += restartAfter != 0 ? u" -s2" : u" -s1";
  for (const std::u16string& drive : drives) line += u" " + drive;
  if (options.useExcludeList) line += u" -xf";

  std::vector<std::u16string> entries;
  // Any check other than 1 or 2 adds no disk-check entries.
  if (check == 1 || check == 2)
    for (const std::u16string& drive : drives) entries.push_back(DiskCheckEntry(check, drive));
  entries.push_back(line);
  return entries;
}

INT32 WriteBootTimeRequest(const BootRequestOptions& options, const std::vector<std::u16string>& drives,
                           INT32 restartAfter, INT32 check) {
  return StoreBootTimeRequest(BootRequestEntries(options, drives, restartAfter, check));
}
