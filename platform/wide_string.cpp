// Length, copy, comparison, search and case of WCHAR text, with the C
// run-time's meanings in its "C" locale.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "win/text.h"

namespace {

// Folds only A to Z, adding 32; every other unit, accented letters included, stays as it is.
WCHAR FoldLower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

}  // namespace

size_t wcslen(const WCHAR* str) {
  const WCHAR* end = str;
  while (*end != 0) ++end;
  return static_cast<size_t>(end - str);
}

size_t wcsnlen(const WCHAR* str, size_t maxCount) {
  size_t length = 0;
  while (length < maxCount && str[length] != 0) ++length;
  return length;
}

WCHAR* wcscpy(WCHAR* dest, const WCHAR* src) {
  WCHAR* out = dest;
  // The terminator is copied too, and the loop stops right after it.
  while ((*out++ = *src++) != 0) {
  }
  return dest;
}

WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) dest[i] = src[i];
  // Pads with zeros up to count; when src has count units or more, no terminator is written.
  for (; i < count; ++i) dest[i] = 0;
  return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src) {
  wcscpy(dest + wcslen(dest), src);
  return dest;
}

WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count) {
  WCHAR* out = dest + wcslen(dest);
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) out[i] = src[i];
  // The result is always terminated, so dest needs room for count + 1 more units.
  out[i] = 0;
  return dest;
}

// A heap copy, or NULL with errno ENOMEM (EINVAL for a NULL text).
WCHAR* _wcsdup(const WCHAR* str) {
  if (str == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // The byte count includes the terminator, so the copy is terminated.
  const size_t bytes = (wcslen(str) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
  if (copy == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(copy, str, bytes);
  return copy;
}

// Copies at most `limit` units of src behind dest[start] within destSize.
// Answers 0, EINVAL, ERANGE or STRUNCATE (when truncate allowed the cut).
static errno_t CheckedAppend(WCHAR* dest, size_t destSize, size_t start, const WCHAR* src,
                             size_t limit, bool truncate) {
  size_t length = 0;
  while (length < limit && src[length] != 0) ++length;
  // Callers keep start below destSize, so room is never negative; one unit stays for the
  // terminator. With destSize 5 and src "abcdefg" room is 4: a strict copy answers ERANGE with
  // dest emptied, a truncating one stores "abcd" and answers STRUNCATE.
  size_t room = destSize - start - 1;
  if (length > room && !truncate) {
    // Empties dest from its first unit, so for wcscat_s the text already there is lost too.
    dest[0] = 0;
    return ERANGE;
  }
  const bool cut = length > room;
  if (cut) length = room;
  std::memcpy(dest + start, src, length * sizeof(WCHAR));
  dest[start + length] = 0;
  return cut ? STRUNCATE : 0;
}

errno_t wcscpy_s(WCHAR* dest, size_t destSize, const WCHAR* src) {
  if (dest == nullptr || destSize == 0) return EINVAL;
  if (src == nullptr) {
    dest[0] = 0;
    return EINVAL;
  }
  // A limit of SIZE_MAX measures the whole of src.
  return CheckedAppend(dest, destSize, 0, src, static_cast<size_t>(-1), false);
}

errno_t wcscat_s(WCHAR* dest, size_t destSize, const WCHAR* src) {
  if (dest == nullptr || destSize == 0) return EINVAL;
  if (src == nullptr) {
    dest[0] = 0;
    return EINVAL;
  }
  const size_t start = wcsnlen(dest, destSize);
  if (start == destSize) {  // dest was not terminated within its size
    dest[0] = 0;
    return EINVAL;
  }
  return CheckedAppend(dest, destSize, start, src, static_cast<size_t>(-1), false);
}

errno_t wcsncpy_s(WCHAR* dest, size_t destSize, const WCHAR* src, size_t count) {
  if (dest == nullptr || destSize == 0) return EINVAL;
  if (src == nullptr) {
    dest[0] = 0;
    // A NULL src with count 0 is no error: dest becomes empty and 0 is answered.
    return count == 0 ? 0 : EINVAL;
  }
  // count limits the units taken, so count 3 with src "abcdef" stores "abc"; only _TRUNCATE lets a
  // longer text be cut instead of failing with ERANGE.
  if (count == _TRUNCATE) return CheckedAppend(dest, destSize, 0, src, count, true);
  return CheckedAppend(dest, destSize, 0, src, count, false);
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  // Answers the difference of the first units that differ, or of the terminators when the texts
  // are equal.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  // A count of SIZE_MAX lets the bounded compare run to the first difference or terminator.
  return _wcsnicmp(a, b, static_cast<size_t>(-1));
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const WCHAR ca = FoldLower(a[i]);
    const WCHAR cb = FoldLower(b[i]);
    // Stops at the first folded difference or at a shared terminator; "ABC" and "abd" answer 'c' -
    // 'd', that is -1.
    if (ca != cb || ca == 0) return static_cast<int>(ca) - static_cast<int>(cb);
  }
  return 0;
}

const WCHAR* wcschr(const WCHAR* str, WCHAR c) {
  for (;; ++str) {
    // The match is tested before the terminator, so searching for 0 finds the terminator itself.
    if (*str == c) return str;
    if (*str == 0) return nullptr;
  }
}

WCHAR* wcschr(WCHAR* str, WCHAR c) {
  return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(str), c));
}

const WCHAR* wcsrchr(const WCHAR* str, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++str) {
    // Keeps the last match and answers it at the terminator; searching for 0 gives the terminator.
    if (*str == c) found = str;
    if (*str == 0) return found;
  }
}

WCHAR* wcsrchr(WCHAR* str, WCHAR c) {
  return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(str), c));
}

const WCHAR* wcsstr(const WCHAR* str, const WCHAR* sub) {
  // An empty sub matches at the start of str.
  if (*sub == 0) return str;
  for (; *str != 0; ++str) {
    size_t i = 0;
    while (sub[i] != 0 && str[i] == sub[i]) ++i;
    if (sub[i] == 0) return str;
  }
  return nullptr;
}

WCHAR* wcsstr(WCHAR* str, const WCHAR* sub) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(str), sub));
}

// Only a to z change, by subtracting 32.
WCHAR towupper(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

WCHAR towlower(WCHAR c) { return FoldLower(c); }

WCHAR* _wcslwr(WCHAR* str) {
  // Changes str in place and answers it.
  for (WCHAR* p = str; *p != 0; ++p) *p = towlower(*p);
  return str;
}

WCHAR* _wcsupr(WCHAR* str) {
  for (WCHAR* p = str; *p != 0; ++p) *p = towupper(*p);
  return str;
}
