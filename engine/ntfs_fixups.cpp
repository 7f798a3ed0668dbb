#include "ntfs_fixups.h"

#include <cstring>

#include "ntfs_layout.h"
#include "ntfs_record.h"

using ntfs_layout::ByteSpan;
namespace record = ntfs_layout::record;

namespace {

// Answers 0 with reason in *why (when given).
INT32 Refuse(MftRecordFault* why, MftRecordFault reason) {
  if (why != nullptr) *why = reason;
  return 0;
}

}  // namespace

// The array must describe exactly the record's strides (one saved word per
// 512 bytes) and lie in the first stride, ahead of the word it repairs there;
// anything else is a damaged header, never a reason to write elsewhere.
INT32 ApplyFixups(BYTE* buffer, ULONGLONG size, MftRecordFault* why) {
  if (buffer == nullptr || size < 16) return Refuse(why, MftRecordFault::kBadRecordSize);
  if (std::memcmp(buffer, "FILE", 4) != 0) {
    // A slot past what the MFT has used holds zeros; anything else is damage.
    static const BYTE kZeros[4] = {};
    const bool zero = std::memcmp(buffer, kZeros, 4) == 0;
    return Refuse(why, zero ? MftRecordFault::kNeverWritten : MftRecordFault::kBadSignature);
  }
  if (size % record::kUpdateStride != 0) return Refuse(why, MftRecordFault::kBadRecordSize);
  ByteSpan span{buffer, static_cast<SIZE_T>(size)};
  WORD usaOffset = 0;
  WORD usaCount = 0;
  WORD flags = 0;
  if (!span.U16(record::kUsaOffset, &usaOffset) || !span.U16(record::kUsaCount, &usaCount) ||
      !span.U16(record::kFlags, &flags)) {
    return Refuse(why, MftRecordFault::kBadRecordSize);
  }
  const ULONGLONG strides = size / record::kUpdateStride;
  if (usaCount != strides + 1 || usaOffset < record::kHeaderSize || usaOffset % 2 != 0 ||
      usaOffset + 2ULL * usaCount > record::kUpdateStride - 2) {
    return Refuse(why, MftRecordFault::kBadUpdateSequence);
  }

  WORD check = 0;
  span.U16(usaOffset, &check);
  for (ULONGLONG i = 1; i <= strides; ++i) {
    const SIZE_T tail = static_cast<SIZE_T>(i * record::kUpdateStride - 2);
    WORD word = 0;
    span.U16(tail, &word);
    // A stride written without the others.
    if (word != check) return Refuse(why, MftRecordFault::kTornStride);
  }
  for (ULONGLONG i = 1; i <= strides; ++i) {
    const SIZE_T tail = static_cast<SIZE_T>(i * record::kUpdateStride - 2);
    std::memcpy(buffer + tail, buffer + usaOffset + 2 * i, 2);
  }
  if ((flags & record::kFlagInUse) == 0) return Refuse(why, MftRecordFault::kNotInUse);
  if (why != nullptr) *why = MftRecordFault::kNone;
  return 1;
}
