// The boot-time request: the Session Manager's BootExecute list is replaced
// by the request for the boot-time program (after the optional disk checks),
// the list before it kept in BootExecuteBak; and the restart that follows.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "defrag_job.h"
#include "pattern_list.h"

// Limits of the lists: one entry, and the whole new list with every
// terminator, in characters; the list read back, in bytes.
inline constexpr DWORD kBootEntryChars = 32767;
inline constexpr DWORD kBootListChars = 32767;
inline constexpr DWORD kBootListReadBytes = 65534;

// Writes BootExecute: with checkMode 1 ("/p") or 2 ("/r") first one disk-check
// entry per drive root of pathList (X: or X:\), then "autocheck QuarnDefragBT"
// with every word of the process's command line after the program name. The
// list before it is copied to BootExecuteBak first, byte for byte, unless it
// is itself one of our one-shot requests and a backup exists: that backup
// holds the list from before the first request and stays. A missing
// BootExecute is backed up as the empty list. The job is not used.
// Answers 1 when BootExecute was written; 0, with nothing written, when the
// command line cannot be split, the list would not fit, the Session Manager
// key does not open, BootExecute cannot be read (other than missing) or is
// longer than kBootListReadBytes, or the backup cannot be stored; 0 also
// when storing BootExecute itself fails (the backup may then be written).
INT32 ScheduleBootTimeRun(DefragJob* job, PatternList* pathList, INT32 checkMode);

// The disk-check entry of a drive root ("C:" or "C:\") for check mode 1 ("/p",
// a check) or any other mode ("/r", a full check): "autocheck autochk", the
// mode, and the root after \??\ without its trailing backslash.
std::u16string DiskCheckEntry(INT32 checkMode, const std::u16string& driveRoot);

// The storing half of ScheduleBootTimeRun, for hosts that build the entries
// themselves: BootExecute becomes the entries in order (the backup made as
// above first). The same answers: 0 when the list would not fit, the key
// does not open, the backup cannot be made or BootExecute cannot be stored.
INT32 StoreBootTimeRequest(const std::vector<std::u16string>& entries);

