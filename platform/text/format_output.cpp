// Formatted printing to streams: vfwprintf, printf_s, fprintf_s.

#include <cerrno>
#include <climits>
#include <string>

#include <unistd.h>

#include "text/format.h"
#include "text/text_stream.h"
#include "win/crt.h"

namespace {

// A console shows every print at once, as on Windows, where the run-time
// does not hold console output back; the "\r" progress lines need that. Output
// to a pipe or file stays buffered.
void FlushConsole(FILE* stream) {
  if (stream == stdout && isatty(STDOUT_FILENO)) std::fflush(stream);
}

}  // namespace

int vfwprintf(FILE* stream, const WCHAR* format, va_list args) {
  std::u16string text;
  if (stream == nullptr || format == nullptr || !quarn::FormatWide(text, format, args) ||
      text.size() > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  if (!quarn::PutWideText(stream, text)) return -1;
  FlushConsole(stream);
  return static_cast<int>(text.size());
}

int vfprintf_s(FILE* stream, const char* format, va_list args) {
  std::string text;
  if (stream == nullptr || format == nullptr || !quarn::FormatNarrow(text, format, args) ||
      text.size() > INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return -1;
  FlushConsole(stream);
  return static_cast<int>(text.size());
}

int fprintf_s(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vfprintf_s(stream, format, args);
  va_end(args);
  return result;
}

int printf_s(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vfprintf_s(stdout, format, args);
  va_end(args);
  return result;
}
