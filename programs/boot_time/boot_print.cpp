// The boot screen: every line of the program goes through PrintFormat, which
// falls silent once Esc was pressed; PrintText shows the Esc hint and the
// "Exiting..." line whatever the flag says.

#include <cstdarg>
#include <cstdlib>

#include "boot_program.h"

namespace boottime {

std::atomic<INT32> displayFlag{1};

INT32 PrintText(const WCHAR* text) {
  UNICODE_STRING shown;
  if (!RtlCreateUnicodeString(&shown, text)) return 0;
  NtDisplayString(&shown);
  RtlFreeUnicodeString(&shown);
  return 0;
}

void PrintFormat(const WCHAR* format, ...) {
  auto* buffer = static_cast<WCHAR*>(
      HeapAllocate(kBootTextChars * sizeof(WCHAR)));
  if (buffer == nullptr) return;
  if (displayFlag.load() == 1) {
    va_list args;
    va_start(args, format);
    const int length = _vsnwprintf(buffer, kBootTextChars, format, args);
    va_end(args);
    // A text that does not fit with its terminator is not shown at all.
    if (length >= 0 && static_cast<ULONG>(length) < kBootTextChars) {
      buffer[length] = 0;
      PrintText(buffer);
    }
  }
  HeapRelease(buffer);
}

}  // namespace boottime
