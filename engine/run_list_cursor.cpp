/*
 * Decodes one mapping pair per call. The running VCN and LCN carry over between calls, so each
 * offset is a delta from the previous real run's LCN. Each step reads the header byte, then the
 * little-endian length, then the optional signed offset.
 */
#include "run_list_cursor.h"

#include "file_model.h"

namespace {

constexpr ULONGLONG kLimit = 1ULL << 62;  // far beyond any volume; keeps sums exact

}  // namespace

RunStep RunListCursor::Next(DecodedRun* run) {
  if (position_ >= length_) return RunStep::kDamaged;  // no terminator inside the list
  const BYTE header = list_[position_++];
  if (header == 0) return RunStep::kEnd;
  const unsigned lengthSize = header & 0x0F;
  const unsigned offsetSize = header >> 4;
  if (lengthSize == 0 || lengthSize > 8 || offsetSize > 8) return RunStep::kDamaged;
  // Every field byte must lie inside the list, so the byte reads below need no further bounds
  // checks.
  if (lengthSize + offsetSize > length_ - position_) return RunStep::kDamaged;

  ULONGLONG count = 0;
  for (unsigned i = 0; i < lengthSize; ++i) {
    count |= static_cast<ULONGLONG>(list_[position_++]) << (8 * i);
  }
  // A length with its top bit set would be negative. For example, the single byte 0x80 gives 0x80
  // >> 7 = 1, which is damage.
  if (lengthSize < 8 && (count >> (8 * lengthSize - 1)) != 0) return RunStep::kDamaged;
  if (count == 0 || count >= kLimit || vcn_ >= kLimit - count) return RunStep::kDamaged;

  run->vcn = vcn_;
  run->length = count;
  vcn_ += count;
  if (offsetSize == 0) {
    run->lcn = kVirtualLcn;
    return RunStep::kRun;
  }
  ULONGLONG raw = 0;
  for (unsigned i = 0; i < offsetSize; ++i) {
    raw |= static_cast<ULONGLONG>(list_[position_++]) << (8 * i);
  }
  if (offsetSize < 8 && (raw >> (8 * offsetSize - 1)) != 0) {
    // The two bytes FF FF give raw 0xFFFF. Filling the upper six bytes makes it -1, so magnitude
    // is 1 and lcn_ steps back one cluster.
    raw |= ~0ULL << (8 * offsetSize);  // sign extension
  }
  // lcn_ stays in [0, kLimit), so the sums below are exact in 64 bits.
  const bool backwards = (raw >> 63) != 0;
  const ULONGLONG magnitude = backwards ? 0 - raw : raw;
  if (backwards ? magnitude > lcn_ : magnitude >= kLimit - lcn_) return RunStep::kDamaged;
  lcn_ = backwards ? lcn_ - magnitude : lcn_ + magnitude;
  // The run's end, lcn_ + count, must also stay below kLimit.
  if (lcn_ >= kLimit - count) return RunStep::kDamaged;
  run->lcn = lcn_;
  return RunStep::kRun;
}
