// Formatted printing of the C run-time, with the Microsoft meanings of the
// format (see below), for WCHAR and narrow text.
//
// Format: %s is a text of the function's own width (WCHAR in the wide
// functions), %S one of the other width; %hs is always narrow, %ls/%ws always
// wide (likewise %c %C %hc %lc). %d %i %u %o %x %X take int; %ld %lu take 32
// bits (DWORD, LONG), %I64d %I64u %lld %llu 64 bits, %Iu %zu size_t. %f %e %g
// (and upper case) take double; %p prints 16 upper-case hex digits; %% is a
// percent sign. Flags - + space 0 #, width and precision (also *). %n and
// unknown conversions are refused: the call answers -1 with errno EINVAL.
// Narrow text is UTF-8; a wide text printed by a narrow function becomes UTF-8.
//
// Names: where the Microsoft name has exactly the signature of a C library
// function of Linux (printf, fprintf, snprintf, vprintf ...), that name keeps
// the C library's meaning, and the narrow functions here use other names of
// the Microsoft run-time that Linux lacks: printf_s, fprintf_s and
// vfprintf_s. The wide functions take WCHAR,
// so they overload the C library's wchar_t functions under their own names.
//
// What each function does when the text does not fit (n = the length of the
// formatted text, count = the room given in units):
//   _vsnwprintf (legacy): n < count: the text and a terminator, answer n;
//     n == count: the text without terminator, answer n; n > count: the first
//     count units, no terminator, answer -1.
//   swprintf, vswprintf (ISO form with a count; the old form without a count
//     does not compile): n < count: answer n; else the first count-1 units and
//     a terminator, answer -1 (count 0: nothing written, -1).
//   A refused format answers -1 (buffer[0] = 0 when there is room).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "win/text.h"
#include "win/types.h"

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);

// Printing to a stream. stdout, stderr and every stream not opened by
// _wfopen with a ccs= mode get UTF-8; a UTF-16LE stream of _wfopen gets its
// own coding (see the streams below). On a terminal, stdout is flushed after
// every call, as a Windows console shows output at once. Answer: the units
// formatted, or -1 when the format is refused or writing fails.
int vfwprintf(FILE* stream, const WCHAR* format, va_list args);
int printf_s(const char* format, ...);
int fprintf_s(FILE* stream, const char* format, ...);
int vfprintf_s(FILE* stream, const char* format, va_list args);

// Opens a file of the machine by its Windows path ("Q:\\exclude.txt") as a
// stream of the C library: fclose, fflush, fread, fwrite, fseek work on it.
// Modes: "r", "w", "a", each with optional "+" and "b" or "t", and optionally
// ", ccs=UTF-16LE" (also written "a,ccs=UTF-16LE"; "UNICODE" is the same):
//   ccs=UTF-16LE: the wide functions below read and write UTF-16LE text; a
//     byte-order mark is written when "w" empties the file or "a" finds it
//     empty, and skipped when reading starts; "\n" is stored as CR LF and CR LF
//     reads back as "\n". A file without the mark is read as UTF-16LE too.
//   "b": bytes unchanged; the wide functions move each unit's two bytes.
//   neither: bytes unchanged (line ends are not translated; the suite reads
//     such files as raw bytes); wide text written to it is UTF-8.
// The file is shared for reading and writing, as the run-time opens it. NULL
// with errno (ENOENT, EACCES, EINVAL for a bad mode, ...) when it does not
// open; GetLastError keeps the reason CreateFileW gave.
FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);

// Wide characters on streams. A UTF-16LE stream of _wfopen (mode with
// "ccs=UTF-16LE") reads and writes its coding: the byte-order mark is skipped,
// CR LF reads as "\n" and "\n" is written as CR LF. A binary stream moves the
// two bytes of each unit unchanged; every other stream (stdout, stdin ...) is
// UTF-8.
//
// Names: fgetwc(FILE*) and getwc(FILE*) would have exactly the signatures of
// the C library's functions, so the character reader is the run-time's
// _fgetwc_nolock (the layer keeps no lock of its own around it either). Its
// answer is the C library's wint_t, and WEOF is the C library's WEOF
// (0xFFFFFFFF), not the 16-bit value of Windows: keep the answer in a wint_t
// and compare it with WEOF before narrowing it to WCHAR.
wint_t _fgetwc_nolock(FILE* stream);
// Writes the text (without its terminator); a non-negative answer, or WEOF
// (as an int: -1) when writing fails.
int fputws(const WCHAR* text, FILE* stream);

// One key from the console without echo: on a terminal the byte of the key
// (Esc is 27), read without waiting for Enter; from a pipe or file the next
// byte. EOF (-1) at the end of the input.
int _getch();
