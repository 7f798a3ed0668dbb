// mbstowcs and wcstombs for WCHAR text; the narrow side is UTF-8.

#include <cerrno>
#include <cstring>
#include <string>

#include "quarn/utf16_convert.h"
#include "win/text.h"

// Counts WCHAR units, not code points; with dest NULL the whole text is measured and count is
// ignored. Invalid UTF-8 in what is scanned fails the call with EILSEQ.
size_t mbstowcs(WCHAR* dest, const char* src, size_t count) {
  const std::string_view text(src);
  size_t stored = 0;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = quarn::DecodeUtf8(text, pos);
    if (cp == quarn::kInvalidCodePoint) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    const size_t units = cp >= 0x10000 ? 2 : 1;
    if (dest != nullptr) {
      // A code point above U+FFFF needs two units and is never split: with count 3 and two such
      // characters, only the first pair is stored and 2 is answered.
      if (stored + units > count) break;
      std::u16string piece;
      quarn::AppendUtf16(piece, cp);
      std::memcpy(dest + stored, piece.data(), units * sizeof(WCHAR));
    }
    stored += units;
  }
  // The terminator is written only when room is left, and the count answered never includes it.
  if (dest != nullptr && stored < count) dest[stored] = 0;
  return stored;
}

size_t wcstombs(char* dest, const WCHAR* src, size_t count) {
  const std::u16string_view text(src);
  size_t stored = 0;
  std::string piece;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = quarn::DecodeUtf16(text, pos);
    if (cp == quarn::kInvalidCodePoint) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    piece.clear();
    quarn::AppendUtf8(piece, cp);
    if (dest != nullptr) {
      // A UTF-8 sequence is stored whole or not at all, so the answer can fall short of count.
      if (stored + piece.size() > count) break;
      std::memcpy(dest + stored, piece.data(), piece.size());
    }
    stored += piece.size();
  }
  if (dest != nullptr && stored < count) dest[stored] = 0;
  return stored;
}
