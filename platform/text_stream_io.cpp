// Wide character reading and writing on streams: _fgetwc_nolock, fgetws,
// fputws, fputwc.

#include <string_view>

#include "text_stream.h"
#include "win/crt.h"

wint_t _fgetwc_nolock(FILE* stream) { return quarn::GetWideChar(stream); }

WCHAR* fgetws(WCHAR* buffer, int count, FILE* stream) {
  if (buffer == nullptr || count < 1 || stream == nullptr) return nullptr;
  int stored = 0;
  // One place is kept for the terminator; a newline is stored and ends the line.
  while (stored < count - 1) {
    const wint_t c = quarn::GetWideChar(stream);
    if (c == WEOF) break;
    buffer[stored++] = static_cast<WCHAR>(c);
    if (c == u'\n') break;
  }
  // Nothing read at the end gives NULL; count 1 leaves no room to read, so an empty string is
  // answered instead.
  if (stored == 0 && count > 1) return nullptr;
  buffer[stored] = 0;
  return buffer;
}

int fputws(const WCHAR* text, FILE* stream) {
  if (text == nullptr || stream == nullptr) return -1;
  return quarn::PutWideText(stream, std::u16string_view(text)) ? 0 : -1;
}

wint_t fputwc(WCHAR c, FILE* stream) {
  if (stream == nullptr) return WEOF;
  // Success answers the character written; a failed write answers WEOF.
  return quarn::PutWideText(stream, std::u16string_view(&c, 1)) ? c : WEOF;
}
