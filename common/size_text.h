// Sizes of the size window as the programs store and read them: whole
// megabytes as decimal text, turned into the byte bounds of the job. The
// programs read the number by different rules (a signed 64-bit number in the
// window, the console and the service; an unsigned 32-bit one in the
// boot-time program), and differ in what a negative or too large a number
// gives; each reader names its rule.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

// The megabyte of the size window's options and of the reports.
inline constexpr ULONGLONG kBytesPerMegabyte = 1048576;

// The upper bound of a size window that has none.
inline constexpr ULONGLONG kNoUpperSizeBound = 999999999999999ULL;

// The characters a size edit holds and a schedule record stores.
inline constexpr size_t kSizeEditChars = 9;

// How a reader takes the number of a size text. Every rule reads leading
// blanks, an optional sign and the digits up to the first other character;
// a text without digits reads as 0.
enum class SizeRule {
  // As _wcstoi64 reads it; a negative number's bytes wrap as the unsigned
  // 64-bit product would (the window's requests).
  kSignedWraps,
  // As _wcstoi64 reads it; a negative number is refused (the console's
  // command line, where it would wrap to a huge bound).
  kSignedNoNegative,
  // As _wcstoi64 reads it; a number whose bytes, sign aside, pass
  // kNoUpperSizeBound gives that bound, any other negative number 0 bytes
  // (the service).
  kSignedClamped,
  // As wcstoul reads it into 32 bits: a minus sign negates modulo 2^32, a
  // number past 4294967295 gives 4294967295 (the boot-time program).
  kUnsigned32,
};

// The number of megabytes of the text's first maxChars characters under the
// rule, as the 64-bit pattern of the signed number (a negative number under
// kSignedWraps is its two's complement). False, with *megabytes unchanged,
// when the rule refuses the number.
bool ReadSizeMegabytes(std::u16string_view text, size_t maxChars, SizeRule rule, ULONGLONG* megabytes);

// The bytes of a size text: emptyBytes for an empty text, else its megabytes
// times kBytesPerMegabyte under the rule. False, with *bytes unchanged, when
// the rule refuses the number.
bool ReadSizeBytes(std::u16string_view text, size_t maxChars, SizeRule rule, ULONGLONG emptyBytes,
                   ULONGLONG* bytes);

// A size edit's text as it is stored: its first kSizeEditChars characters.
std::u16string StoredSizeText(const std::u16string& text);
