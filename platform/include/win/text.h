// UTF-16 text functions of the C run-time, for WCHAR (char16_t) text.
//
// The C library of Linux declares wcslen, wcscpy, mbstowcs ... for its 32-bit
// wchar_t. The functions here take WCHAR, so they are separate C++ overloads
// of the same names and the two sets live side by side: a call with WCHAR
// text picks these. A literal 0 or NULL where a text is expected would be
// ambiguous between the two sets; pass a typed pointer (WCHAR*) instead.
// Likewise towupper/towlower take a WCHAR: an int argument is ambiguous.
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

typedef int errno_t;

// The count argument of the _s functions that asks for truncation.
#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif
// errno_t of a _s call whose result was truncated on request.
#ifndef STRUNCATE
#define STRUNCATE 80
#endif

// Length, copy, concatenation. Like the run-time, these trust the caller's
// buffers (the _s forms below check them).
size_t wcslen(const WCHAR* str);
size_t wcsnlen(const WCHAR* str, size_t maxCount);
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src);
// Copies at most count units and fills the rest of the count with NULs; the
// result is not terminated when src has count units or more.
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dest, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count);
// Copy of str on the run-time heap (free with free()); NULL (errno ENOMEM)
// when memory runs out or str is NULL.
WCHAR* _wcsdup(const WCHAR* str);

// Checked copies. Each answers 0, or EINVAL for a NULL pointer or a size of 0
// and ERANGE when the text does not fit; on either failure dest[0] becomes 0
// when dest can hold it (the run-time's invalid-parameter handler is taken to
// return). wcsncpy_s with count _TRUNCATE copies what fits and answers
// STRUNCATE when it had to cut.
errno_t wcscpy_s(WCHAR* dest, size_t destSize, const WCHAR* src);
errno_t wcscat_s(WCHAR* dest, size_t destSize, const WCHAR* src);
errno_t wcsncpy_s(WCHAR* dest, size_t destSize, const WCHAR* src, size_t count);

// Comparison by unit value (unsigned 16-bit): negative, 0 or positive.
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
// Comparison with A-Z folded to a-z, as the run-time compares in the "C" locale
// (so '_' sorts before letters).
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);

// Search. Each has a const and a non-const form, as in C++ <cwchar>.
const WCHAR* wcschr(const WCHAR* str, WCHAR c);
WCHAR* wcschr(WCHAR* str, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* str, WCHAR c);
WCHAR* wcsrchr(WCHAR* str, WCHAR c);
const WCHAR* wcsstr(const WCHAR* str, const WCHAR* sub);
WCHAR* wcsstr(WCHAR* str, const WCHAR* sub);

// Case of single units and of whole texts (in place; answer str).
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);
WCHAR* _wcslwr(WCHAR* str);
WCHAR* _wcsupr(WCHAR* str);

// Numbers. Leading white space, an optional sign, and for base 16 (or 0) an
// optional "0x"; base 0 also takes a leading "0" as octal. endPtr (when not
// NULL) gets the first unit not used, or str itself when no digit was read
// (the answer is then 0). Out of range: the nearest limit, errno ERANGE.
LONGLONG _wcstoi64(const WCHAR* str, WCHAR** endPtr, int base);
ULONGLONG _wcstoui64(const WCHAR* str, WCHAR** endPtr, int base);
// 32-bit as on Windows (long is 32 bits there). In the unsigned forms
// (wcstoul, _wcstoui64) a minus sign negates the value modulo 2^32 (2^64),
// as the C run-time does.
LONG wcstol(const WCHAR* str, WCHAR** endPtr, int base);
ULONG wcstoul(const WCHAR* str, WCHAR** endPtr, int base);
// Decimal; out of range gives INT_MAX/INT_MIN (LLONG_MAX/LLONG_MIN).
int _wtoi(const WCHAR* str);
LONGLONG _wtoi64(const WCHAR* str);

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
