// The bounded formatting functions into caller buffers; each differs only in
// what it does when the text does not fit (see win/crt.h).

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>

#include "format.h"
#include "win/crt.h"

namespace {

// Selects what Store does only when the text needs count units or more; text that fits with its
// terminator is handled the same in every mode.
enum class Overflow {
  kLegacy,    // _snwprintf: cut, no terminator, -1
  kStandard,  // swprintf: cut, terminated, -1
  kSecure,    // swprintf_s: empty, -1, ERANGE
};

// Picks the wide or narrow formatter at compile time from Char; false from either means the format
// is refused.
template <class Char>
bool FormatInto(std::basic_string<Char>& text, const Char* format, va_list args) {
  if constexpr (std::is_same_v<Char, char16_t>) return quarn::FormatWide(text, format, args);
  else return quarn::FormatNarrow(text, format, args);
}

// A refused format or buffer: the buffer emptied when it has room, -1, EINVAL.
template <class Char>
int Refuse(Char* buffer, size_t count) {
  // Writing buffer[0] needs room for one unit, so a null or zero-length buffer is left untouched.
  if (buffer != nullptr && count > 0) buffer[0] = 0;
  errno = EINVAL;
  return -1;
}

template <class Char>
int Store(Char* buffer, size_t count, const Char* format, va_list args, Overflow overflow) {
  // A null buffer passes only with count 0, which leaves the mode's overflow case to decide the
  // result.
  if (format == nullptr || (buffer == nullptr && count > 0)) return Refuse(buffer, count);
  std::basic_string<Char> text;
  // Text longer than INT_MAX cannot be returned as a count, so it is refused like a bad format.
  if (!FormatInto(text, format, args) || text.size() > INT_MAX) return Refuse(buffer, count);
  const size_t n = text.size();
  // The text fits only with room for its terminator: count 5 takes at most 4 units.
  if (n < count) {
    std::memcpy(buffer, text.data(), n * sizeof(Char));
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  switch (overflow) {
    case Overflow::kLegacy:
      std::memcpy(buffer, text.data(), count * sizeof(Char));
      // Exactly count units fill the buffer with no terminator and still report their length:
      // count 4 with "abcd" returns 4, while "abcde" copies 4 units and returns -1.
      return n == count ? static_cast<int>(n) : -1;
    case Overflow::kStandard:
      // With no room even for the terminator nothing is written.
      if (count == 0) return -1;
      std::memcpy(buffer, text.data(), (count - 1) * sizeof(Char));
      buffer[count - 1] = 0;
      return -1;
    case Overflow::kSecure:
      // A zero count here counts as a bad buffer (EINVAL), not as text too long (ERANGE).
      if (count == 0) return Refuse(buffer, count);
      buffer[0] = 0;
      errno = ERANGE;
      return -1;
  }
  return -1;
}

}  // namespace

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return Store(buffer, count, format, args, Overflow::kLegacy);
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return Store(buffer, count, format, args, Overflow::kStandard);
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

int vswprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return Store(buffer, count, format, args, Overflow::kSecure);
}

int swprintf_s(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf_s(buffer, count, format, args);
  va_end(args);
  return result;
}

int _vsnwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format,
                  va_list args) {
  // Unlike Store, a null buffer or zero size is refused even when nothing would be written.
  if (format == nullptr || buffer == nullptr || size == 0) return Refuse(buffer, size);
  std::u16string text;
  if (!quarn::FormatWide(text, format, args) || text.size() > INT_MAX) return Refuse(buffer, size);
  size_t keep = text.size();
  bool cut = false;
  // _TRUNCATE keeps as much as fits: size 5 with 8 units of text keeps 4, terminates, and returns
  // -1.
  if (count == _TRUNCATE) {
    if (keep >= size) keep = size - 1, cut = true;
  } else {
    // Otherwise count caps the units copied. Cut text is still written but returns -1: size 5,
    // count 3, 8 units gives 3 units and -1. A kept length of size or more empties the buffer with
    // ERANGE: count 6 keeps 6, which is at least 5.
    if (keep > count) keep = count, cut = true;
    if (keep >= size) {
      buffer[0] = 0;
      errno = ERANGE;
      return -1;
    }
  }
  std::memcpy(buffer, text.data(), keep * sizeof(WCHAR));
  buffer[keep] = 0;
  return cut ? -1 : static_cast<int>(keep);
}

int _snwprintf_s(WCHAR* buffer, size_t size, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnwprintf_s(buffer, size, count, format, args);
  va_end(args);
  return result;
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  // The buffer is taken to hold kLimit units, since the caller passes no size.
  constexpr size_t kLimit = 1024;  // units, terminator included
  // With no buffer there is nothing to empty, so Refuse is given a count of 0.
  if (buffer == nullptr || format == nullptr) return Refuse(buffer, buffer ? kLimit : 0);
  std::u16string text;
  if (!quarn::FormatWide(text, format, args)) return Refuse(buffer, kLimit);
  // Longer text is cut to 1023 units and its cut length is returned, so the result is never -1 for
  // overflow.
  const size_t keep = text.size() < kLimit ? text.size() : kLimit - 1;
  std::memcpy(buffer, text.data(), keep * sizeof(WCHAR));
  buffer[keep] = 0;
  return static_cast<int>(keep);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int result = wvsprintfW(buffer, format, args);
  va_end(args);
  return result;
}

// Only measures the text: the length excludes the terminator, and nothing is written.
int _vscwprintf(const WCHAR* format, va_list args) {
  std::u16string text;
  if (format == nullptr || !quarn::FormatWide(text, format, args) || text.size() > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(text.size());
}

int _scwprintf(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vscwprintf(format, args);
  va_end(args);
  return result;
}

// The narrow forms share Store with the wide ones, only with char units.
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return Store(buffer, count, format, args, Overflow::kLegacy);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return result;
}

int vsprintf_s(char* buffer, size_t count, const char* format, va_list args) {
  return Store(buffer, count, format, args, Overflow::kSecure);
}

int sprintf_s(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vsprintf_s(buffer, count, format, args);
  va_end(args);
  return result;
}
