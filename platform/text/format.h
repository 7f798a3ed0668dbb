// The one formatter of the layer, with the Microsoft C run-time's meanings:
//   %s %c    text / character of the function's own width (wide in the wide
//            functions, narrow in the narrow ones); %S %C the other width;
//            %hs %hc always narrow, %ls %lc %ws %wc always wide. NULL text
//            prints "(null)". Narrow text is UTF-8; wide text printed by a
//            narrow function is converted to UTF-8 (and back the other way).
//   %d %i %u %o %x %X  int; h, hh: short, char; l: 32 bits (long is 32 bits on
//            Windows, so DWORD and LONG arguments match %lu and %ld);
//            ll, I64: 64 bits; I, z, t, j: pointer-sized / size_t / ptrdiff_t /
//            intmax_t; I32: 32 bits.
//   %f %F %e %E %g %G %a %A  double (L: long double).
//   %p       the pointer as 16 upper-case hex digits, as the 64-bit run-time.
//   %%       one percent sign.
// Flags - + space 0 #, widths and precisions (also *, a negative * width
// meaning -). Widths and precisions count units of the output.
// %n and every unknown conversion make the call fail, as the run-time's
// parameter check does (the function answers -1, errno EINVAL).
#pragma once

#include <cstdarg>
#include <string>

#include "win/types.h"

namespace quarn {

// Appends the formatted text to out; false for a format that is refused (out
// then holds what was formatted before the fault).
bool FormatWide(std::u16string& out, const WCHAR* format, va_list args);
bool FormatNarrow(std::string& out, const char* format, va_list args);

}  // namespace quarn
