#include "engine_strings.h"

#include <cstdlib>
#include <cstring>

SIZE_T TextLength(const WCHAR* text) {
  if (text == nullptr) return 0;
  SIZE_T length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Copies at most capacity - 1 units and terminates; answers 1 when the whole
// text fit.
INT32 CopyTextBounded(WCHAR* buffer, SIZE_T capacity, const WCHAR* text) {
  if (buffer == nullptr || capacity == 0) return 0;
  SIZE_T length = TextLength(text);
  SIZE_T kept = length < capacity ? length : capacity - 1;
  if (kept != 0) std::memcpy(buffer, text, kept * sizeof(WCHAR));
  buffer[kept] = 0;
  return kept == length ? 1 : 0;
}

// A joined text that does not fit is not kept cut: a key path or a file
// name cut short would name something else.
INT32 JoinText(WCHAR* buffer, SIZE_T capacity, const WCHAR* first, const WCHAR* second) {
  if (buffer == nullptr || capacity == 0) return 0;
  SIZE_T firstLength = TextLength(first);
  SIZE_T secondLength = TextLength(second);
  if (firstLength + secondLength >= capacity) {
    buffer[0] = 0;
    return 0;
  }
  if (firstLength != 0) std::memcpy(buffer, first, firstLength * sizeof(WCHAR));
  if (secondLength != 0) std::memcpy(buffer + firstLength, second, secondLength * sizeof(WCHAR));
  buffer[firstLength + secondLength] = 0;
  return 1;
}

// Run-time heap buffer; see the header for the cut and the empty text.
WCHAR* AllocString(DWORD count, const WCHAR* text) {
  if (count == 0) return nullptr;
  WCHAR* buffer = static_cast<WCHAR*>(std::malloc(static_cast<SIZE_T>(count) * sizeof(WCHAR)));
  if (buffer == nullptr) return nullptr;
  CopyTextBounded(buffer, count, text);
  return buffer;
}

WCHAR FoldCaseAscii(WCHAR unit) {
  return (unit >= u'A' && unit <= u'Z') ? static_cast<WCHAR>(unit + 32) : unit;
}

INT32 EqualsNoCase(const WCHAR* a, const WCHAR* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    if (FoldCaseAscii(*a) != FoldCaseAscii(*b)) return 0;
    if (*a == 0) return 1;
  }
}

const WCHAR* FindSubstringNoCase(const WCHAR* text, const WCHAR* part) {
  if (text == nullptr || part == nullptr) return nullptr;
  for (const WCHAR* start = text; *start != 0; ++start) {
    SIZE_T i = 0;
    while (part[i] != 0 && FoldCaseAscii(start[i]) == FoldCaseAscii(part[i])) ++i;
    if (part[i] == 0) return start;
  }
  return nullptr;
}
