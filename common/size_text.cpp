/*
 * Reads size texts into megabytes and then bytes under each reader's SizeRule, and cuts a size
 * edit's text to the length that is stored.
 */
#include "size_text.h"

namespace {

// The text cut to maxChars characters, with a terminator for the C library's
// readers.
std::u16string CutText(std::u16string_view text, size_t maxChars) {
  return std::u16string(text.substr(0, maxChars));
}

}  // namespace

bool ReadSizeMegabytes(std::u16string_view text, size_t maxChars, SizeRule rule, ULONGLONG* megabytes) {
  const std::u16string cut = CutText(text, maxChars);
  // wcstoul's 32-bit result widens to 64 bits as it is, so kUnsigned32 never refuses a text.
  if (rule == SizeRule::kUnsigned32) {
    *megabytes = wcstoul(cut.c_str(), nullptr, 10);
    return true;
  }
  const LONGLONG number = _wcstoi64(cut.c_str(), nullptr, 10);
  if (rule == SizeRule::kSignedNoNegative && number < 0) return false;
  *megabytes = static_cast<ULONGLONG>(number);
  return true;
}

bool ReadSizeBytes(std::u16string_view text, size_t maxChars, SizeRule rule, ULONGLONG emptyBytes,
                   ULONGLONG* bytes) {
  if (text.empty()) {
    *bytes = emptyBytes;
    return true;
  }
  ULONGLONG megabytes = 0;
  if (!ReadSizeMegabytes(text, maxChars, rule, &megabytes)) return false;
  if (rule == SizeRule::kSignedClamped) {
    const LONGLONG number = static_cast<LONGLONG>(megabytes);
    // Unsigned negation gives the magnitude: -3, held as its two's complement, yields 3.
    const ULONGLONG magnitude = number < 0 ? 0 - megabytes : megabytes;
    // Comparing against the bound divided by the megabyte avoids overflowing the product. For
    // example, 954000000 exceeds 953674316, so -954000000 and 954000000 both clamp to
    // kNoUpperSizeBound.
    if (magnitude > kNoUpperSizeBound / kBytesPerMegabyte) {
      *bytes = kNoUpperSizeBound;
      return true;
    }
    if (number < 0) {
      *bytes = 0;
      return true;
    }
  }
  *bytes = megabytes * kBytesPerMegabyte;
  return true;
}

std::u16string StoredSizeText(const std::u16string& text) { return text.substr(0, kSizeEditChars); }
