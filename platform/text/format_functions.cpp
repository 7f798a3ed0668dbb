// The bounded wide formatting functions into caller buffers; they differ only
// in what they do when the text does not fit (see win/crt.h).

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "text/format.h"
#include "win/crt.h"

namespace {

enum class Overflow {
  kLegacy,    // _vsnwprintf: cut, no terminator, -1
  kStandard,  // swprintf: cut, terminated, -1
};

// A refused format or buffer: the buffer emptied when it has room, -1, EINVAL.
int Refuse(WCHAR* buffer, size_t count) {
  if (buffer != nullptr && count > 0) buffer[0] = 0;
  errno = EINVAL;
  return -1;
}

// Formats into the caller's buffer of count units; answers the units stored
// without terminator, or -1 when refused (errno EINVAL) or cut as `overflow`
// says.
int Store(WCHAR* buffer, size_t count, const WCHAR* format, va_list args, Overflow overflow) {
  if (format == nullptr || (buffer == nullptr && count > 0)) return Refuse(buffer, count);
  std::u16string text;
  if (!quarn::FormatWide(text, format, args) || text.size() > INT_MAX) {
    return Refuse(buffer, count);
  }
  const size_t n = text.size();
  if (n < count) {
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  switch (overflow) {
    case Overflow::kLegacy:
      std::memcpy(buffer, text.data(), count * sizeof(WCHAR));
      return n == count ? static_cast<int>(n) : -1;
    case Overflow::kStandard:
      if (count == 0) return -1;
      std::memcpy(buffer, text.data(), (count - 1) * sizeof(WCHAR));
      buffer[count - 1] = 0;
      return -1;
  }
  return -1;
}

}  // namespace

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return Store(buffer, count, format, args, Overflow::kLegacy);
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
