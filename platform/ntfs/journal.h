// The write-ahead journal of volume changes, a file beside the volume.
//
// Layout (little-endian): a JournalHeader, extent_count JournalExtent entries
// each followed by its bytes, then a JournalCommit. The header and extents
// are written with one write and the commit record with a second, then the
// file is synced; only then are the extents applied to the volume. A journal
// whose checksums and commit record are all sound is complete and is applied
// (again) when the volume is next opened; anything else is discarded, which
// leaves the volume as it was before the change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::ntfs {

#pragma pack(push, 1)
struct JournalHeader {
  char magic[8];  // "QJRNHDR1"
  uint64_t sequence;
  uint64_t volume_bytes;   // size of the volume the journal belongs to
  uint32_t extent_count;
  uint32_t reserved;
  uint64_t payload_bytes;  // bytes of the extent entries and their data
  uint32_t reserved2;
  uint32_t header_crc;     // CRC-32 of the fields above
};
struct JournalExtent {
  uint64_t offset;  // byte offset in the volume
  uint32_t length;
  uint32_t data_crc;
};
struct JournalCommit {
  char magic[8];  // "QJRNEND1"
  uint64_t sequence;
  uint32_t body_crc;    // CRC-32 of header, extents and data
  uint32_t commit_crc;  // CRC-32 of the fields above
};
#pragma pack(pop)
static_assert(sizeof(JournalHeader) == 48);
static_assert(sizeof(JournalExtent) == 16);
static_assert(sizeof(JournalCommit) == 24);

// One piece of the volume to be written.
struct JournalBlock {
  uint64_t offset = 0;
  std::vector<uint8_t> data;
};

// CRC-32 (the common polynomial 0xEDB88320) of a byte range, continuing crc.
uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);

// The bytes of a journal for the blocks: body (header, extents, data) and
// commit record, to be written in that order.
void EncodeJournal(uint64_t sequence, uint64_t volume_bytes, const std::vector<JournalBlock>& blocks,
                   std::vector<uint8_t>* body, std::vector<uint8_t>* commit);

// Decodes a journal file's bytes. Answers true with the blocks when the
// journal is complete and belongs to a volume of volume_bytes, false when it
// is empty, incomplete or damaged (then it must be discarded).
bool DecodeJournal(const std::vector<uint8_t>& bytes, uint64_t volume_bytes,
                   std::vector<JournalBlock>* blocks, std::string* why);

}  // namespace quarn::ntfs
