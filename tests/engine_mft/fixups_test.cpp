// Update-sequence fixups of FILE records: one saved word per 512 bytes
// whatever the sector size, torn strides and broken arrays refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ntfs_record.h"
#include "mft_record_fault.h"
#include "ntfs_fixups.h"

namespace {

// A FILE record of size bytes with its update-sequence array at usaOffset,
// count entries, the check value written at the end of every stride and the
// original words (0xA000 + i) saved in the array.
std::vector<BYTE> Record(size_t size, WORD usaOffset = 48, WORD count = 0, WORD flags = 1) {
  std::vector<BYTE> r(size, 0);
  if (size < 512) return r;
  std::memcpy(r.data(), "FILE", 4);
  if (count == 0) count = static_cast<WORD>(size / 512 + 1);
  std::memcpy(&r[4], &usaOffset, 2);
  std::memcpy(&r[6], &count, 2);
  std::memcpy(&r[22], &flags, 2);
  const WORD check = 0x1234;
  if (usaOffset + 2u * count <= size) std::memcpy(&r[usaOffset], &check, 2);
  for (size_t i = 1; i <= size / 512; ++i) {
    const WORD original = static_cast<WORD>(0xA000 + i);
    if (usaOffset + 2 * i + 2 <= size) std::memcpy(&r[usaOffset + 2 * i], &original, 2);
    std::memcpy(&r[i * 512 - 2], &check, 2);
  }
  return r;
}

WORD WordAt(const std::vector<BYTE>& r, size_t offset) {
  WORD w = 0;
  std::memcpy(&w, &r[offset], 2);
  return w;
}

TEST(ApplyFixups, RestoresEveryStrideOfIntactRecords) {
  for (size_t size : {size_t{1024}, size_t{4096}}) {
    SCOPED_TRACE(size);
    std::vector<BYTE> r = Record(size);
    MftRecordFault why = MftRecordFault::kTornStride;
    ASSERT_EQ(ApplyFixups(r.data(), size, &why), 1);
    EXPECT_EQ(why, MftRecordFault::kNone);
    for (size_t i = 1; i <= size / 512; ++i) EXPECT_EQ(WordAt(r, i * 512 - 2), 0xA000 + i);
  }
}

TEST(ApplyFixups, RefusesDamagedRecordsWithoutTouchingThem) {
  using F = MftRecordFault;
  struct Case {
    const char* what;
    std::vector<BYTE> record;
    size_t size;
    MftRecordFault why;
  };
  std::vector<Case> cases;
  {
    std::vector<BYTE> r = Record(1024);
    r[1022] ^= 0xFF;
    cases.push_back({"torn second stride", r, 1024, F::kTornStride});
  }
  {
    std::vector<BYTE> r = Record(1024);
    std::memcpy(r.data(), "BAAD", 4);
    cases.push_back({"signature", r, 1024, F::kBadSignature});
  }
  {
    // Only the signature is zero: a slot not yet used is told from damage
    // by its signature alone.
    std::vector<BYTE> r = Record(1024);
    std::memset(r.data(), 0, 4);
    cases.push_back({"zero signature", r, 1024, F::kNeverWritten});
  }
  cases.push_back({"all zeros", std::vector<BYTE>(1024, 0), 1024, F::kNeverWritten});
  cases.push_back({"not in use", Record(1024, 48, 0, 0), 1024, F::kNotInUse});
  // A count made for 4096-byte sectors (two entries for a 1024-byte record)
  // or one too many would leave strides unchecked or read past the record.
  cases.push_back({"count of a 4096-byte stride", Record(1024, 48, 2), 1024, F::kBadUpdateSequence});
  cases.push_back({"count one too many", Record(1024, 48, 4), 1024, F::kBadUpdateSequence});
  cases.push_back({"count of 0xFFFF", Record(1024, 48, 0xFFFF), 1024, F::kBadUpdateSequence});
  cases.push_back({"array past the first stride", Record(1024, 506, 3), 1024, F::kBadUpdateSequence});
  cases.push_back({"array inside the header", Record(1024, 8, 3), 1024, F::kBadUpdateSequence});
  cases.push_back({"odd array offset", Record(1024, 49, 3), 1024, F::kBadUpdateSequence});
  cases.push_back({"size not a multiple of 512", Record(1024), 1000, F::kBadRecordSize});
  cases.push_back({"size below 16", Record(1024), 12, F::kBadRecordSize});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> before = c.record;
    MftRecordFault why = MftRecordFault::kNone;
    EXPECT_EQ(ApplyFixups(c.record.data(), c.size, &why), 0);
    EXPECT_EQ(why, c.why) << MftRecordFaultText(why);
    if (c.why != F::kNotInUse) {
      EXPECT_EQ(c.record, before);
    }
    // Without a place for the reason the answer is the same.
    c.record = before;
    EXPECT_EQ(ApplyFixups(c.record.data(), c.size, nullptr), 0);
  }
  MftRecordFault why = MftRecordFault::kNone;
  EXPECT_EQ(ApplyFixups(nullptr, 1024, &why), 0);
  EXPECT_EQ(why, MftRecordFault::kBadRecordSize);
}

}  // namespace
