// The write-ahead journal of volume changes, a file beside the volume.
//
// Layout (little-endian): a JournalHeader, extent_count JournalExtent entries
// each followed by its bytes as they were before the change and then as they
// are after it, check_count JournalCheck entries, then a JournalCommit. The
// header names the volume the journal belongs to (its device size and the
// serial number and geometry of its boot sector) and the dirty flag this
// layer set on it (the CRC-32 of the $Volume record as the layer wrote it
// with the flag, so that a flag somebody else set since is told apart).
// An extent of an allocation bitmap ($Bitmap, the $MFT's $BITMAP) is
// flagged so: its blocks pass through a middle state on their way from the
// before image to the after image, with the bits of both set (see device.h
// for the order of the writes). A check names data the
// change relies on that was written beside the journal (the clusters a move
// copied): the change is applied only where that data is found.
//
// A journal is in one of three states:
//   - pending: header, extents and commit record all sound. Its change may
//     have reached the volume in part; on the next open every block must
//     still hold what it held before or what the journal wrote (or, in an
//     allocation bitmap, the middle state), and every
//     check must find its data; the blocks are then brought to the after
//     state. Anything else means someone else changed the volume: the
//     journal is not applied at all.
//   - retired: the header alone, with the retired magic (one sector, written
//     in place over a pending journal's header once its change is durable).
//     It still names its volume, which tells whose dirty flag the volume
//     carries (see device.h), and applies nothing.
//   - anything else (empty, torn, damaged): never applied. A journal reaches
//     the volume only after all of it is synced, so such a journal's change
//     never started. Its header, when sound, still names its volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::ntfs {

// The volume a journal belongs to: its device's size and what its boot
// sector says.
#pragma pack(push, 1)
struct VolumeIdentity {
  uint64_t device_bytes = 0;
  uint64_t serial_number = 0;
  uint64_t total_sectors = 0;  // sectors of the volume, from the boot sector
  uint64_t mft_lcn = 0;
  uint32_t bytes_per_sector = 0;
  uint32_t bytes_per_cluster = 0;

  bool operator==(const VolumeIdentity&) const = default;
};

struct JournalHeader {
  char magic[8];  // "QJRNHDR2" (pending) or "QJRNDONE" (retired)
  uint64_t sequence;
  VolumeIdentity volume;
  uint32_t extent_count;
  uint32_t check_count;
  uint64_t payload_bytes;  // bytes of the extent entries, their data and the checks
  uint32_t volume_mark;    // CRC-32 of the $Volume record as marked dirty by this layer; 0: none
  uint32_t header_crc;     // CRC-32 of the fields above
};
struct JournalExtent {
  uint64_t offset;  // byte offset in the volume
  uint32_t length;  // bytes of each of the two images that follow
  uint32_t before_crc;
  uint32_t after_crc;
  uint32_t flags;   // kExtentInAllocationBitmap or 0
};
struct JournalCheck {
  uint64_t offset;  // byte offset in the volume
  uint64_t length;
  uint32_t crc;     // CRC-32 of the bytes found there when the change is sound
  uint32_t reserved;
};
struct JournalCommit {
  char magic[8];  // "QJRNEND2"
  uint64_t sequence;
  uint32_t body_crc;    // CRC-32 of header, extents and data
  uint32_t commit_crc;  // CRC-32 of the fields above
};
#pragma pack(pop)
static_assert(sizeof(VolumeIdentity) == 40);
static_assert(sizeof(JournalHeader) == 80);
static_assert(sizeof(JournalExtent) == 24);
static_assert(sizeof(JournalCheck) == 24);
static_assert(sizeof(JournalCommit) == 24);

// The unit in which a replay compares a block with its two images: a sector
// is written whole or not at all, so after a stop every sector of a block
// holds one image or the other.
inline constexpr uint64_t kJournalSector = 512;

inline constexpr uint32_t kExtentInAllocationBitmap = 1;

// One piece of the volume to be rewritten: what it held and what it holds
// after the change (both of the same length).
struct JournalBlock {
  uint64_t offset = 0;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
  bool allocation_bitmap = false;  // bits of an allocation bitmap (see the file comment)

  // The middle state of an allocation bitmap's block: every bit set that
  // is set before or after the change (a cluster in use in either state).
  std::vector<uint8_t> BothStatesInUse() const;
};

enum class JournalState { unusable, pending, retired };

// Data written beside the journal that its change relies on.
struct JournalDataCheck {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint32_t crc = 0;
};

struct DecodedJournal {
  JournalState state = JournalState::unusable;
  // The header is sound, so sequence and volume are known (an unusable
  // journal with a sound header is one stopped while being written).
  bool header_sound = false;
  uint64_t sequence = 0;
  VolumeIdentity volume;
  uint32_t volume_mark = 0;
  std::vector<JournalBlock> blocks;      // pending only
  std::vector<JournalDataCheck> checks;  // pending only
};

// CRC-32 (the common polynomial 0xEDB88320, zlib's) of a byte range,
// continuing crc (crc32.cpp).
uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);

// The identity of the volume whose first sector is boot (at least 512
// bytes) on a device of device_bytes; false with *why when it is no NTFS
// boot sector.
bool ReadVolumeIdentity(const uint8_t* boot, uint64_t device_bytes, VolumeIdentity* identity,
                        std::string* why);

// The identity in words, for messages ("serial 1A2B..., 4096-byte clusters, ...").
std::string DescribeIdentity(const VolumeIdentity& identity);

// The bytes of a pending journal for the blocks and checks: body (header,
// extents with their images, checks) and commit record, to be written in
// that order.
void EncodeJournal(uint64_t sequence, const VolumeIdentity& volume, uint32_t volume_mark,
                   const std::vector<JournalBlock>& blocks,
                   const std::vector<JournalDataCheck>& checks, std::vector<uint8_t>* body,
                   std::vector<uint8_t>* commit);

// The header of a retired journal (written over a pending one's header).
std::vector<uint8_t> EncodeRetiredHeader(uint64_t sequence, const VolumeIdentity& volume,
                                         uint32_t volume_mark);

// Decodes a journal file's bytes. Always answers; *why says what made a
// journal unusable.
DecodedJournal DecodeJournal(const std::vector<uint8_t>& bytes, std::string* why);

}  // namespace quarn::ntfs
