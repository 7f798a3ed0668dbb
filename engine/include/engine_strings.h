// Plain text helpers of the engine: buffers on the run-time heap, bounded
// copies and joins, and comparisons that fold the letters A to Z only.
#pragma once

#include <windows.h>

// A buffer of count wide characters on the run-time heap (the caller frees
// it with free) holding text, cut to count - 1 characters when longer, or
// the empty text for nullptr. nullptr for a count of 0 or no memory.
WCHAR* AllocString(DWORD count, const WCHAR* text);

// The number of characters before the terminator; 0 for nullptr.
SIZE_T TextLength(const WCHAR* text);

// Copies text into buffer (capacity characters, terminator included), cut
// when it does not fit. Answers 1 when all of it fit, else 0; nothing is
// written for a capacity of 0.
INT32 CopyTextBounded(WCHAR* buffer, SIZE_T capacity, const WCHAR* text);

// Writes first followed by second into buffer (capacity characters,
// terminator included). Answers 1 when both fit; else 0 with the buffer
// holding the empty text (nothing is written for a capacity of 0).
INT32 JoinText(WCHAR* buffer, SIZE_T capacity, const WCHAR* first, const WCHAR* second);

// The letters A to Z become a to z; every other unit is returned unchanged.
WCHAR FoldCaseAscii(WCHAR unit);

// 1 when a and b are the same text with the letters A to Z folded; 0 when
// they differ or either is nullptr.
INT32 EqualsNoCase(const WCHAR* a, const WCHAR* b);

// The first position of text at which the next len(part) characters equal
// part with A to Z folded; nullptr when either is nullptr or nothing matches.
// An empty part is found at the first position of a non-empty text.
const WCHAR* FindSubstringNoCase(const WCHAR* text, const WCHAR* part);
