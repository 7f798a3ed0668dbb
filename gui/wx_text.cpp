/*
 * Converts between wxString and UTF-16 by way of UTF-8 in both directions.
 */
#include "wx_text.h"

#include "utf16_text.h"

wxString ToWx(const std::u16string& text) { return wxString::FromUTF8(Utf8FromUtf16(text)); }

wxString ToWx(const char16_t* text) { return ToWx(Utf16FromBuffer(text)); }

std::u16string FromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  // The buffer's length is used, so embedded NULs survive.
  return Utf16FromUtf8(std::string(utf8.data(), utf8.length()));
}
