// BootExecute's REG_MULTI_SZ data: its strings, and the entries of ours in it.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// The first words of the boot-time program's entry, and the standing entry of
// the boot-time schedules (which is no one-shot request).
inline constexpr const WCHAR kBootTimeEntry[] = u"autocheck QuarnDefragBT";
inline constexpr const WCHAR kStandingBootEntry[] = u"autocheck QuarnDefragBT -AD";

// The strings of the data, up to the empty string that closes the list or the
// end of the data (a last string without its terminator counts; an odd last
// byte is ignored).
std::vector<std::u16string> SplitMultiString(const std::vector<BYTE>& data);

// The data of a list: each string with its terminator, then the closing empty
// string; an empty list is the empty string and the closing one (4 bytes).
std::vector<BYTE> JoinMultiString(const std::vector<std::u16string>& strings);

// True for an entry of a one-shot request of ours: the boot-time program's
// entry, alone or followed by a blank and its words (letters compared without
// case), other than the standing entry.
bool IsOneShotBootEntry(const std::u16string& entry);
