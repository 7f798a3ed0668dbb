// The standing boot-time entry ("autocheck QuarnDefragBT -AD") in the Session
// Manager's BootExecute list, which the enabled boot-time schedules need.
#pragma once

#include <optional>
#include <vector>

#include <windows.h>

// The most data BootExecute may hold here: 32,767 UTF-16 units.
inline constexpr size_t kBootExecuteBytes = 65534;

// The list's data with the entry appended after its last string, or nothing
// when the list holds the entry already (letters compared without case) or
// the result would not fit in kBootExecuteBytes. A last string without its
// terminator keeps its text; anything after the list's end is dropped.
std::optional<std::vector<BYTE>> ListWithStandingEntry(const std::vector<BYTE>& data);
// The list's data without any copy of the entry, the other strings in their
// order; nothing when it holds no copy. A list left empty is one NUL.
std::optional<std::vector<BYTE>> ListWithoutStandingEntry(const std::vector<BYTE>& data);

// Puts the entry into BootExecute (present) or takes every copy out. The
// Session Manager key is opened, created when missing; a missing value is an
// empty list; a value that cannot be read (or is longer than
// kBootExecuteBytes) is left as it is. Answers 1 when the value was written.
INT32 ApplyStandingBootEntry(bool present);
