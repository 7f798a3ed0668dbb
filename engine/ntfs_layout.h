// On-disk layouts the MFT reader decodes: the NTFS boot sector, the FILE
// record header, attribute headers, the $FILE_NAME value and attribute-list
// entries. All numbers are little-endian; offsets are in bytes from the
// start of the structure. Reads go through ByteSpan, which answers false
// instead of reading past the bytes it was given.
#pragma once

#include <cstring>

#include <windows.h>

namespace ntfs_layout {

// Boot sector (the first 512 bytes of the volume).
namespace boot {
inline constexpr SIZE_T kOemId = 3;             // 8 bytes: "NTFS    "
inline constexpr SIZE_T kBytesPerSector = 11;   // u16
inline constexpr SIZE_T kSectorsPerCluster = 13;  // u8; above 0x80: 2^(256 - v) sectors
inline constexpr SIZE_T kTotalSectors = 0x28;   // u64
inline constexpr SIZE_T kMftLcn = 0x30;         // u64
inline constexpr SIZE_T kClustersPerRecord = 0x40;  // s8: v > 0 clusters, v < 0: 2^-v bytes
inline constexpr SIZE_T kSize = 512;
inline constexpr char kOemText[] = "NTFS    ";
}  // namespace boot

// FILE record header.
namespace record {
inline constexpr SIZE_T kSignature = 0;          // 4 bytes "FILE"
inline constexpr SIZE_T kUsaOffset = 4;          // u16
inline constexpr SIZE_T kUsaCount = 6;           // u16, check value included
inline constexpr SIZE_T kFirstAttribute = 20;    // u16
inline constexpr SIZE_T kFlags = 22;             // u16
inline constexpr SIZE_T kBytesInUse = 24;        // u32
inline constexpr SIZE_T kBaseRecord = 32;        // 48-bit record number (+16-bit sequence)
inline constexpr SIZE_T kHeaderSize = 42;        // the fields up to the next attribute id
inline constexpr WORD kFlagInUse = 0x0001;
inline constexpr WORD kFlagDirectory = 0x0002;
// The update-sequence stride: every 512 bytes of a record, whatever the
// sector size of the volume.
inline constexpr SIZE_T kUpdateStride = 512;
}  // namespace record

// Attribute header, common part.
namespace attribute {
inline constexpr SIZE_T kType = 0;          // u32; kEndOfAttributes ends the list
inline constexpr SIZE_T kLength = 4;        // u32, the whole attribute
inline constexpr SIZE_T kNonResident = 8;   // u8
inline constexpr SIZE_T kNameLength = 9;    // u8, characters
inline constexpr SIZE_T kNameOffset = 10;   // u16
inline constexpr SIZE_T kFlags = 12;        // u16
inline constexpr SIZE_T kCommonSize = 16;
inline constexpr DWORD kEndOfAttributes = 0xFFFFFFFFu;
inline constexpr WORD kFlagCompressed = 0x0001;
inline constexpr WORD kFlagSparse = 0x8000;
}  // namespace attribute

// Resident attribute.
namespace resident {
inline constexpr SIZE_T kValueLength = 16;  // u32
inline constexpr SIZE_T kValueOffset = 20;  // u16
inline constexpr SIZE_T kHeaderSize = 24;
}  // namespace resident

// Non-resident attribute.
namespace nonresident {
inline constexpr SIZE_T kLowestVcn = 16;     // u64
inline constexpr SIZE_T kRunListOffset = 32;  // u16
inline constexpr SIZE_T kDataSize = 48;      // u64
inline constexpr SIZE_T kHeaderSize = 64;
// A compressed or sparse attribute's header adds its compressed size (u64)
// at 64.
inline constexpr SIZE_T kPackedHeaderSize = 72;
}  // namespace nonresident

// $FILE_NAME value.
namespace file_name {
inline constexpr SIZE_T kParent = 0;        // 48-bit record number (+16-bit sequence)
inline constexpr SIZE_T kNameLength = 64;   // u8, characters
inline constexpr SIZE_T kNamespace = 65;    // u8
inline constexpr SIZE_T kName = 66;         // UTF-16
inline constexpr BYTE kNamespaceDos = 2;
}  // namespace file_name

// Attribute-list entry.
namespace list_entry {
inline constexpr SIZE_T kType = 0;       // u32
inline constexpr SIZE_T kLength = 4;     // u16
inline constexpr SIZE_T kNameLength = 6;  // u8, characters
inline constexpr SIZE_T kNameOffset = 7;  // u8
inline constexpr SIZE_T kLowestVcn = 8;   // u64
inline constexpr SIZE_T kRecord = 16;    // 48-bit record number (+16-bit sequence)
inline constexpr SIZE_T kMinimumSize = 26;  // the fields up to the attribute instance
}  // namespace list_entry

// Attribute type codes.
inline constexpr DWORD kAttributeList = 0x20;
inline constexpr DWORD kFileName = 0x30;
inline constexpr DWORD kData = 0x80;
inline constexpr DWORD kIndexAllocation = 0xA0;
inline constexpr DWORD kBitmap = 0xB0;

// Record numbers are 48 bits; the 16-bit sequence number above them is
// ignored.
inline constexpr ULONGLONG kRecordNumberMask = 0x0000FFFFFFFFFFFFULL;

// A bounded view of bytes: every read names its offset and answers false
// when the field would pass the end.
struct ByteSpan {
  const BYTE* data;
  SIZE_T size;

  bool Has(SIZE_T offset, SIZE_T width) const {
    return offset <= size && width <= size - offset;
  }
  bool U8(SIZE_T offset, BYTE* value) const {
    if (!Has(offset, 1)) return false;
    *value = data[offset];
    return true;
  }
  bool U16(SIZE_T offset, WORD* value) const { return Read(offset, value); }
  bool U32(SIZE_T offset, DWORD* value) const { return Read(offset, value); }
  bool U64(SIZE_T offset, ULONGLONG* value) const { return Read(offset, value); }
  // A 48-bit record number stored in an 8-byte reference.
  bool RecordNumber(SIZE_T offset, ULONGLONG* value) const {
    if (!Read(offset, value)) return false;
    *value &= kRecordNumberMask;
    return true;
  }
  // The part [offset, offset + width); an empty span when it does not fit.
  ByteSpan Sub(SIZE_T offset, SIZE_T width) const {
    if (!Has(offset, width)) return ByteSpan{nullptr, 0};
    return ByteSpan{data + offset, width};
  }

 private:
  template <typename T>
  bool Read(SIZE_T offset, T* value) const {
    if (!Has(offset, sizeof(T))) return false;
    std::memcpy(value, data + offset, sizeof(T));  // little-endian host
    return true;
  }
};

}  // namespace ntfs_layout
