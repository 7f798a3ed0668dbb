// UTF-8 and UTF-16 coding of code points, with replacement of what is invalid.

#include "quarn/utf16_convert.h"

namespace quarn {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

// Follows the rule of the Unicode standard for replacement: a byte that cannot
// start a sequence, or a sequence cut short, counts as one invalid piece.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  size_t length;
  char32_t value;
  char32_t lowest;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return kInvalidCodePoint;
  }
  for (size_t i = 1; i < length; ++i) {
    if (pos >= text.size()) return kInvalidCodePoint;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (!IsContinuation(byte)) return kInvalidCodePoint;
    const char32_t next = (value << 6) | (byte & 0x3F);
    // Overlong forms, surrogates and values above U+10FFFF are refused as soon
    // as the second byte shows them, so the refused byte starts a new piece.
    if (i == 1) {
      const char32_t top = next << (6 * (length - 2));
      if (top < lowest || (top >= 0xD800 && top <= 0xDFFF) || top > 0x10FFFF) {
        return kInvalidCodePoint;
      }
    }
    value = next;
    ++pos;
  }
  return value;
}

char32_t DecodeUtf16(std::u16string_view text, size_t& pos) {
  const char16_t unit = text[pos++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit >= 0xDC00 || pos >= text.size()) return kInvalidCodePoint;
  const char16_t low = text[pos];
  if (low < 0xDC00 || low > 0xDFFF) return kInvalidCodePoint;
  ++pos;
  return 0x10000 + ((static_cast<char32_t>(unit - 0xD800) << 10) | (low - 0xDC00));
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = DecodeUtf8(text, pos);
    AppendUtf16(out, cp == kInvalidCodePoint ? kReplacement : cp);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = DecodeUtf16(text, pos);
    AppendUtf8(out, cp == kInvalidCodePoint ? kReplacement : cp);
  }
  return out;
}

}  // namespace quarn
