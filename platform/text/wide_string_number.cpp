// Numbers read from WCHAR text: _wcstoi64 and wcstoul, with the C run-time's
// rules for white space, signs, bases and
// overflow.

#include <cerrno>
#include <climits>
#include <cstdint>

#include "win/text.h"

namespace {

bool IsSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int DigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

struct Parsed {
  uint64_t magnitude = 0;  // saturated at `limit` + 1 on overflow
  bool negative = false;
  bool overflow = false;
  const WCHAR* end = nullptr;
};

// Reads sign, prefix and digits; the magnitude is checked against `limit`.
// A bad base reads nothing (errno EINVAL), as the run-time does.
Parsed ParseNumber(const WCHAR* str, int base, uint64_t limit) {
  Parsed result;
  result.end = str;
  if (str == nullptr || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return result;
  }
  const WCHAR* p = str;
  while (IsSpace(*p)) ++p;
  if (*p == u'-' || *p == u'+') result.negative = (*p++ == u'-');
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == u'0') ? 8 : 10;
  }
  const WCHAR* digits = p;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    if (result.overflow) continue;
    const auto b = static_cast<uint64_t>(base);
    if (result.magnitude > (limit - static_cast<uint64_t>(d)) / b) {
      result.overflow = true;
    } else {
      result.magnitude = result.magnitude * b + static_cast<uint64_t>(d);
    }
  }
  if (p != digits) result.end = p;
  else result.negative = false;
  return result;
}

void StoreEnd(WCHAR** endPtr, const Parsed& parsed) {
  if (endPtr != nullptr) *endPtr = const_cast<WCHAR*>(parsed.end);
}

// Signed conversion of the given width: limits are max and -max-1.
int64_t SignedValue(const WCHAR* str, WCHAR** endPtr, int base, int64_t max) {
  const uint64_t limit = static_cast<uint64_t>(max) + 1;  // the magnitude of the minimum
  Parsed parsed = ParseNumber(str, base, limit);
  StoreEnd(endPtr, parsed);
  if (!parsed.overflow && !parsed.negative && parsed.magnitude == limit) parsed.overflow = true;
  if (parsed.overflow) {
    errno = ERANGE;
    return parsed.negative ? -max - 1 : max;
  }
  if (parsed.negative) {
    return parsed.magnitude == limit ? -max - 1 : -static_cast<int64_t>(parsed.magnitude);
  }
  return static_cast<int64_t>(parsed.magnitude);
}

uint64_t UnsignedValue(const WCHAR* str, WCHAR** endPtr, int base, uint64_t max) {
  const Parsed parsed = ParseNumber(str, base, max);
  StoreEnd(endPtr, parsed);
  if (parsed.overflow) {
    errno = ERANGE;
    return max;
  }
  return parsed.negative ? (0 - parsed.magnitude) & max : parsed.magnitude;
}

}  // namespace

LONGLONG _wcstoi64(const WCHAR* str, WCHAR** endPtr, int base) {
  return SignedValue(str, endPtr, base, INT64_MAX);
}

ULONG wcstoul(const WCHAR* str, WCHAR** endPtr, int base) {
  return static_cast<ULONG>(UnsignedValue(str, endPtr, base, UINT32_MAX));
}
