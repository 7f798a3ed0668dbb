// UTF-16 text functions of the C run-time, for WCHAR (char16_t) text.
//
// The C library of Linux declares wcslen, wcscpy, mbstowcs ... for its 32-bit
// wchar_t. The functions here take WCHAR, so they are separate C++ overloads
// of the same names and the two sets live side by side: a call with WCHAR
// text picks these. A literal 0 or NULL where a text is expected would be
// ambiguous between the two sets; pass a typed pointer (WCHAR*) instead.
// Likewise towlower takes a WCHAR: an int argument is ambiguous.
//
// Case folding follows the run-time's "C" locale: only the letters A-Z and
// a-z change case; every other unit compares by its value. Numbers are read
// in ASCII digits only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "win/types.h"


// Comparison with A-Z folded to a-z, as the run-time compares in the "C" locale
// (so '_' sorts before letters): negative, 0 or positive.
int _wcsicmp(const WCHAR* a, const WCHAR* b);

// Case of a single unit.
WCHAR towlower(WCHAR c);

// Numbers. Leading white space, an optional sign, and for base 16 (or 0) an
// optional "0x"; base 0 also takes a leading "0" as octal. endPtr (when not
// NULL) gets the first unit not used, or str itself when no digit was read
// (the answer is then 0). Out of range: the nearest limit, errno ERANGE.
LONGLONG _wcstoi64(const WCHAR* str, WCHAR** endPtr, int base);
// 32-bit as on Windows (long is 32 bits there). A minus sign negates the
// value modulo 2^32, as the C run-time does.
ULONG wcstoul(const WCHAR* str, WCHAR** endPtr, int base);

// Narrow text is UTF-8 on Linux.
// Converts src to at most count units at dest (terminated when room is left);
// answers the units stored without the terminator. A NULL dest (typed as
// WCHAR*) answers the units needed. A surrogate pair is never split. Invalid
// UTF-8 answers (size_t)-1, errno EILSEQ.
size_t mbstowcs(WCHAR* dest, const char* src, size_t count);
// Converts src to at most count bytes of UTF-8 at dest (terminated when room
// is left); answers the bytes stored without the terminator, or with a NULL
// dest the bytes needed. A character is never split. An unpaired surrogate
// answers (size_t)-1, errno EILSEQ.
size_t wcstombs(char* dest, const WCHAR* src, size_t count);
