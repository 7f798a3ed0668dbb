/*
 * Reads a volume's identity from its NTFS or FAT boot sector, and encodes and decodes the journal
 * of block changes made to it. EncodeJournal writes a header, then each block's extent record
 * followed by its before and after images, then the data checks. A separate commit record carries
 * a CRC over that whole body. A retired journal is a lone header with its own magic. DecodeJournal
 * accepts the bytes only after every magic, CRC, count and bound agrees, and returns blocks and
 * checks only when all of them pass.
 */
#include "device/journal.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace quarn::ntfs {

namespace {

// These three magics tell a pending header, a retired header and a commit record apart;
// DecodeJournal accepts nothing else.
constexpr char kPendingMagic[8] = {'Q', 'J', 'R', 'N', 'H', 'D', 'R', '2'};
constexpr char kRetiredMagic[8] = {'Q', 'J', 'R', 'N', 'D', 'O', 'N', 'E'};
constexpr char kCommitMagic[8] = {'Q', 'J', 'R', 'N', 'E', 'N', 'D', '2'};

// Appends the raw bytes of value in host byte order. LoadAt reads such bytes back through memcpy,
// so no offset needs to be aligned.
template <class T>
void Append(std::vector<uint8_t>* out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof(T));
}

template <class T>
T LoadAt(const uint8_t* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

JournalHeader MakeHeader(const char (&magic)[8], uint64_t sequence, const VolumeIdentity& volume,
                         uint32_t volume_mark, uint32_t extent_count, uint32_t check_count,
                         uint64_t payload) {
  // Starts from zero bytes because the header CRC covers every byte before header_crc.
  JournalHeader header{};
  std::memcpy(header.magic, magic, sizeof header.magic);
  header.sequence = sequence;
  header.volume = volume;
  header.volume_mark = volume_mark;
  header.extent_count = extent_count;
  header.check_count = check_count;
  header.payload_bytes = payload;
  header.header_crc = Crc32(&header, offsetof(JournalHeader, header_crc));
  return header;
}

}  // namespace

// The fields of the boot sector: "NTFS    " at 3, bytes per sector at 0x0B,
// sectors per cluster at 0x0D (a power of two given as 256 - n above 128),
// the volume's sectors at 0x28, the MFT's cluster at 0x30, the serial at 0x48.
//
// A FAT boot sector (the 0x55AA signature, a BIOS parameter block with one or
// more FATs) names its volume as well: sectors per cluster at 0x0D as a plain
// count, the sectors at 0x13 (16 bits) or 0x20 (32 bits), the serial at 0x27,
// or at 0x43 when the 16-bit FAT size at 0x16 is 0 (FAT32). Its mft_lcn is 0.
bool ReadVolumeIdentity(const uint8_t* boot, uint64_t device_bytes, VolumeIdentity* identity,
                        std::string* why) {
  *identity = VolumeIdentity();
  const bool ntfs = std::memcmp(boot + 3, "NTFS    ", 8) == 0;
  // A FAT sector needs the 0x55AA signature and nonzero fields at 0x10 and 0x0E. An NTFS signature
  // is checked first and takes precedence.
  const bool fat = !ntfs && boot[510] == 0x55 && boot[511] == 0xAA && boot[0x10] != 0 &&
                   LoadAt<uint16_t>(boot, 0x0E) != 0;
  if (!ntfs && !fat) {
    *why = "no NTFS or FAT boot sector";
    return false;
  }
  const uint32_t sector = LoadAt<uint16_t>(boot, 0x0B);
  const uint8_t code = boot[0x0D];
  // For NTFS a code above 128 is a shift: 0xF4 gives 256 - 244 = 12, so 4096 sectors per cluster.
  // A shift of 32 or more gives 0, which the check below rejects. A code up to 128 is the count
  // itself.
  const uint32_t sectors_per_cluster =
      fat ? code : code > 128 ? (256 - code < 32 ? 1u << (256 - code) : 0) : code;
  // Sectors must be powers of two from 256 to 4096 bytes, and clusters at most 2^31 bytes, so
  // bytes_per_cluster fits in 32 bits; for example 512 * 8 = 4096.
  if (sector < 256 || sector > 4096 || (sector & (sector - 1)) != 0 || sectors_per_cluster == 0 ||
      (sectors_per_cluster & (sectors_per_cluster - 1)) != 0 ||
      uint64_t{sector} * sectors_per_cluster > (uint64_t{1} << 31)) {
    *why = "a boot sector with an impossible sector or cluster size";
    return false;
  }
  identity->device_bytes = device_bytes;
  identity->bytes_per_sector = sector;
  identity->bytes_per_cluster = sector * sectors_per_cluster;
  if (fat) {
    const uint16_t small_count = LoadAt<uint16_t>(boot, 0x13);
    identity->total_sectors = small_count != 0 ? small_count : LoadAt<uint32_t>(boot, 0x20);
    const bool fat32 = LoadAt<uint16_t>(boot, 0x16) == 0;
    identity->serial_number = LoadAt<uint32_t>(boot, fat32 ? 0x43 : 0x27);
    return true;
  }
  identity->total_sectors = LoadAt<uint64_t>(boot, 0x28);
  identity->mft_lcn = LoadAt<uint64_t>(boot, 0x30);
  identity->serial_number = LoadAt<uint64_t>(boot, 0x48);
  return true;
}

std::string DescribeIdentity(const VolumeIdentity& identity) {
  // snprintf cuts the text at 255 characters instead of overrunning the buffer.
  char text[256];
  std::snprintf(text, sizeof text,
                "serial %016" PRIX64 ", %" PRIu64 " sectors of %" PRIu32 " bytes, %" PRIu32
                "-byte clusters, MFT at cluster %" PRIu64 ", on a device of %" PRIu64 " bytes",
                identity.serial_number, identity.total_sectors, identity.bytes_per_sector,
                identity.bytes_per_cluster, identity.mft_lcn, identity.device_bytes);
  return text;
}

// Builds the body (header, extents with their two images) and the commit
// record.
std::vector<uint8_t> JournalBlock::BothStatesInUse() const {
  // Each byte is the OR of both images, so a bit set in either state stays set; before 0x0F and
  // after 0x30 give 0x3F. The result has the length of after.
  std::vector<uint8_t> both(after.size());
  for (size_t i = 0; i < both.size(); ++i) both[i] = before[i] | after[i];
  return both;
}

void EncodeJournal(uint64_t sequence, const VolumeIdentity& volume, uint32_t volume_mark,
                   const std::vector<JournalBlock>& blocks,
                   const std::vector<JournalDataCheck>& checks, std::vector<uint8_t>* body,
                   std::vector<uint8_t>* commit) {
  // Two 4096-byte blocks and one check give 2 * (sizeof(JournalExtent) + 8192) +
  // sizeof(JournalCheck). A block's stored length is after.size(), and DecodeJournal reads both
  // images at that length.
  uint64_t payload = checks.size() * sizeof(JournalCheck);
  for (const JournalBlock& b : blocks) payload += sizeof(JournalExtent) + 2 * b.after.size();
  JournalHeader header =
      MakeHeader(kPendingMagic, sequence, volume, volume_mark, static_cast<uint32_t>(blocks.size()),
                 static_cast<uint32_t>(checks.size()), payload);
  body->clear();
  body->reserve(sizeof header + payload);
  Append(body, header);
  for (const JournalBlock& b : blocks) {
    JournalExtent extent{b.offset, static_cast<uint32_t>(b.after.size()),
                         Crc32(b.before.data(), b.before.size()),
                         Crc32(b.after.data(), b.after.size()),
                         b.allocation_bitmap ? kExtentInAllocationBitmap : 0};
    Append(body, extent);
    body->insert(body->end(), b.before.begin(), b.before.end());
    body->insert(body->end(), b.after.begin(), b.after.end());
  }
  for (const JournalDataCheck& c : checks) Append(body, JournalCheck{c.offset, c.length, c.crc, 0});
  JournalCommit record{};
  std::memcpy(record.magic, kCommitMagic, sizeof record.magic);
  record.sequence = sequence;
  // body_crc covers the header as well as the payload. The commit repeats the sequence, and
  // DecodeJournal rejects a commit whose sequence differs from the header's.
  record.body_crc = Crc32(body->data(), body->size());
  record.commit_crc = Crc32(&record, offsetof(JournalCommit, commit_crc));
  commit->clear();
  Append(commit, record);
}

std::vector<uint8_t> EncodeRetiredHeader(uint64_t sequence, const VolumeIdentity& volume,
                                         uint32_t volume_mark) {
  std::vector<uint8_t> bytes;
  // A retired header has no extents, no checks, no payload and no commit record.
  Append(&bytes, MakeHeader(kRetiredMagic, sequence, volume, volume_mark, 0, 0, 0));
  return bytes;
}

// Checks every field and checksum before trusting a single block.
DecodedJournal DecodeJournal(const std::vector<uint8_t>& bytes, std::string* why) {
  DecodedJournal out;
  if (bytes.size() < sizeof(JournalHeader)) {
    *why = "journal empty or shorter than its header";
    return out;
  }
  JournalHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  const bool pending = std::memcmp(header.magic, kPendingMagic, sizeof header.magic) == 0;
  const bool retired = std::memcmp(header.magic, kRetiredMagic, sizeof header.magic) == 0;
  if ((!pending && !retired) ||
      header.header_crc != Crc32(&header, offsetof(JournalHeader, header_crc))) {
    *why = "journal header missing or damaged";
    return out;
  }
  // From here on, the sequence, volume and mark are reported even when the body is later rejected.
  // Only a full success sets the pending state.
  out.header_sound = true;
  out.sequence = header.sequence;
  out.volume = header.volume;
  out.volume_mark = header.volume_mark;
  if (retired) {
    out.state = JournalState::retired;
    return out;
  }
  const uint64_t body_size = sizeof header + header.payload_bytes;
  // The first test keeps a huge payload_bytes from wrapping body_size. The second requires the
  // commit record to end the bytes exactly, with nothing after it.
  if (header.payload_bytes > bytes.size() || body_size + sizeof(JournalCommit) != bytes.size()) {
    *why = "journal incomplete (no commit record)";
    return out;
  }
  JournalCommit record;
  std::memcpy(&record, bytes.data() + body_size, sizeof record);
  if (std::memcmp(record.magic, kCommitMagic, sizeof record.magic) != 0 ||
      record.commit_crc != Crc32(&record, offsetof(JournalCommit, commit_crc)) ||
      record.sequence != header.sequence || record.body_crc != Crc32(bytes.data(), body_size)) {
    *why = "journal commit record missing or damaged";
    return out;
  }
  // Extents and checks are bounded by the device size recorded in the header.
  const uint64_t device_bytes = header.volume.device_bytes;
  size_t pos = sizeof header;
  std::vector<JournalBlock> blocks;
  for (uint32_t i = 0; i < header.extent_count; ++i) {
    if (pos + sizeof(JournalExtent) > body_size) {
      *why = "journal extent table runs past its body";
      return out;
    }
    JournalExtent extent;
    std::memcpy(&extent, bytes.data() + pos, sizeof extent);
    pos += sizeof extent;
    // pos never exceeds body_size here, so (body_size - pos) / 2 is the room for each image,
    // computed without overflow. The device bound is also tested by subtraction: with device
    // 1000000, offset 999000 and length 2000, the extent fails because 2000 > 1000.
    if (extent.length > (body_size - pos) / 2 || extent.offset > device_bytes ||
        extent.length > device_bytes - extent.offset) {
      *why = "journal extent out of bounds";
      return out;
    }
    // Only the allocation-bitmap bit may be set.
    if ((extent.flags & ~kExtentInAllocationBitmap) != 0) {
      *why = "journal extent with unknown flags";
      return out;
    }
    JournalBlock block;
    block.offset = extent.offset;
    block.allocation_bitmap = (extent.flags & kExtentInAllocationBitmap) != 0;
    auto at = bytes.begin() + static_cast<ptrdiff_t>(pos);
    block.before.assign(at, at + extent.length);
    block.after.assign(at + extent.length, at + 2 * static_cast<ptrdiff_t>(extent.length));
    if (Crc32(block.before.data(), block.before.size()) != extent.before_crc ||
        Crc32(block.after.data(), block.after.size()) != extent.after_crc) {
      *why = "journal extent checksum mismatch";
      return out;
    }
    pos += 2 * static_cast<size_t>(extent.length);
    blocks.push_back(std::move(block));
  }
  std::vector<JournalDataCheck> checks;
  for (uint32_t i = 0; i < header.check_count; ++i) {
    if (pos + sizeof(JournalCheck) > body_size) {
      *why = "journal check table runs past its body";
      return out;
    }
    JournalCheck check;
    std::memcpy(&check, bytes.data() + pos, sizeof check);
    pos += sizeof check;
    if (check.offset > device_bytes || check.length > device_bytes - check.offset) {
      *why = "journal check out of bounds";
      return out;
    }
    checks.push_back(JournalDataCheck{check.offset, check.length, check.crc});
  }
  // Bytes left after the last check mean the counts and the payload size disagree.
  if (pos != body_size) {
    *why = "journal body length disagrees with its extents";
    return out;
  }
  // blocks and checks move into out only here, so a rejected journal carries none of them.
  out.state = JournalState::pending;
  out.blocks = std::move(blocks);
  out.checks = std::move(checks);
  return out;
}

}  // namespace quarn::ntfs
