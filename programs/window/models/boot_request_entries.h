// The boot-time request the main window writes: the options of the
// Additional operations page and the selected drives as BootExecute entries.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "pass_switches.h"

struct BootRequestOptions {
  PassSwitches passes;
  LONGLONG excludeSizeLowMb = 0;
  LONGLONG excludeSizeHighMb = 0;
  bool useDeleteList = false;
  bool useExcludeList = false;
};

// A size edit's text as a number of megabytes, read as a Start request reads
// it (first 9 characters: blanks, a sign, the leading decimal number; none
// reads as 0), or emptyValue for an empty text.
LONGLONG SizeEditMegabytes(const std::u16string& text, LONGLONG emptyValue);

// The entries of a request for the drives ("C:", "D:") in order: with check
// 1 ("/p") or 2 ("/r") one disk-check entry per drive first, then the
// boot-time program's entry with the option words, " -s2" (restartAfter not
// 0) or " -s1", the drives, and " -xf" last when the exclusion list is used.
std::vector<std::u16string> BootRequestEntries(const BootRequestOptions& options,
                                               const std::vector<std::u16string>& drives,
                                               INT32 restartAfter, INT32 check);

// Stores the request in BootExecute (the list before it kept in
// BootExecuteBak as the engine keeps it). 1 when stored, 0 when not.
INT32 WriteBootTimeRequest(const BootRequestOptions& options, const std::vector<std::u16string>& drives,
                           INT32 restartAfter, INT32 check);
