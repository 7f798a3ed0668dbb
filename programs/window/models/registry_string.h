// Reading one REG_SZ value of any registry root into a working buffer.
#pragma once

#include <windows.h>

// Capacity of the buffer, in characters.
inline constexpr DWORD kRegistryStringChars = 1024;

// Reads root\key\value (an empty value name reads the key's default value)
// into buffer, which holds kRegistryStringChars characters; the key is
// opened, not created. 0 on success; -1, with buffer empty, when the key
// does not open or the value is missing or does not fit. At most one
// character less than the buffer holds is read, so that the text always has
// its terminator inside the buffer.
INT32 ReadRegistryString(HKEY root, const WCHAR* key, const WCHAR* value, WCHAR* buffer);
