#include "ntfs_fixups.h"

#include <cstring>

#include "ntfs_layout.h"
#include "ntfs_record.h"

using ntfs_layout::ByteSpan;
namespace record = ntfs_layout::record;

// The array must describe exactly the record's strides (one saved word per
// 512 bytes) and lie in the first stride, ahead of the word it repairs there;
// anything else is a damaged header, never a reason to write elsewhere.
INT32 ApplyFixups(BYTE* buffer, ULONGLONG size) {
  if (buffer == nullptr || size < 16) return 0;
  if (std::memcmp(buffer, "FILE", 4) != 0) return 0;
  if (size % record::kUpdateStride != 0) return 0;
  ByteSpan span{buffer, static_cast<SIZE_T>(size)};
  WORD usaOffset = 0;
  WORD usaCount = 0;
  WORD flags = 0;
  if (!span.U16(record::kUsaOffset, &usaOffset) || !span.U16(record::kUsaCount, &usaCount) ||
      !span.U16(record::kFlags, &flags)) {
    return 0;
  }
  const ULONGLONG strides = size / record::kUpdateStride;
  if (usaCount != strides + 1) return 0;
  if (usaOffset < record::kHeaderSize || usaOffset % 2 != 0) return 0;
  if (usaOffset + 2ULL * usaCount > record::kUpdateStride - 2) return 0;

  WORD check = 0;
  span.U16(usaOffset, &check);
  for (ULONGLONG i = 1; i <= strides; ++i) {
    const SIZE_T tail = static_cast<SIZE_T>(i * record::kUpdateStride - 2);
    WORD word = 0;
    span.U16(tail, &word);
    if (word != check) return 0;  // a stride written without the others
  }
  for (ULONGLONG i = 1; i <= strides; ++i) {
    const SIZE_T tail = static_cast<SIZE_T>(i * record::kUpdateStride - 2);
    std::memcpy(buffer + tail, buffer + usaOffset + 2 * i, 2);
  }
  return (flags & record::kFlagInUse) != 0 ? 1 : 0;
}
