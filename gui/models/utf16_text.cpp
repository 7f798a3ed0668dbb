/*
 * Thin conversions between UTF-16 and narrow strings; the UTF-8 ones hand over to the platform's
 * shared converters.
 */
#include "utf16_text.h"

// The platform's converters, shared rather than written twice.
#include "quarn/utf16_convert.h"

std::u16string Utf16FromAscii(const std::string& text) {
  // Each byte becomes one code unit, so only ASCII keeps its characters.
  return std::u16string(text.begin(), text.end());
}

std::string Utf8FromUtf16(const std::u16string& text) { return quarn::Utf16ToUtf8(text); }

std::u16string Utf16FromUtf8(const std::string& text) { return quarn::Utf8ToUtf16(text); }

std::u16string Utf16FromBuffer(const WCHAR* text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}
