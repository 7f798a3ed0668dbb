// UTF-8 <-> UTF-16 at the boundary to Linux (file names, terminal, argv).
// Linux text is taken as UTF-8; what is not valid in it becomes U+FFFD, so a
// conversion never fails and never reads past its input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

// One code point decoded from UTF-8 at text[pos], which advances past what was
// used: a valid sequence whole, or one invalid byte (or the longest invalid
// prefix of a sequence), which answers kInvalidCodePoint.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFFu;
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// One code point from UTF-16 at text[pos], advancing; an unpaired surrogate
// answers kInvalidCodePoint and uses one unit.
char32_t DecodeUtf16(std::u16string_view text, size_t& pos);

// Appends the UTF-8 (1-4 bytes) or UTF-16 (1-2 units) form of a valid code
// point.
void AppendUtf8(std::string& out, char32_t codePoint);
void AppendUtf16(std::u16string& out, char32_t codePoint);

// Whole texts, invalid input replaced by U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace quarn
