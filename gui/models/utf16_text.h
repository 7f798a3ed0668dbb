// Small conversions between the platform's UTF-16 text and the UTF-8 or
// ASCII text of the toolkit and the C library.
#pragma once

#include <string>

#include <windows.h>

// ASCII (or UTF-8 that holds only ASCII) widened character by character.
std::u16string Utf16FromAscii(const std::string& text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text);
// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);
// The text of a null-terminated buffer; empty for nullptr.
std::u16string Utf16FromBuffer(const WCHAR* text);
