// Wide character reading and writing on streams: _fgetwc_nolock, fputws.

#include <string_view>

#include "text/text_stream.h"
#include "win/crt.h"

wint_t _fgetwc_nolock(FILE* stream) { return quarn::GetWideChar(stream); }

int fputws(const WCHAR* text, FILE* stream) {
  if (text == nullptr || stream == nullptr) return -1;
  return quarn::PutWideText(stream, std::u16string_view(text)) ? 0 : -1;
}
