/*
 * Encodes and decodes the journal: a header, then for each block an extent record followed by its
 * data, then a commit record whose CRC-32 covers the whole body. A journal is accepted only when
 * the header, the body length, the commit record and each extent's bounds and checksum all hold,
 * so one whose write was cut short is rejected rather than partly replayed. Both sides copy the
 * fixed structures byte for byte, so the file's layout is the host's in-memory layout of those
 * structures.
 */
#include "ntfs/journal.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace quarn::ntfs {

namespace {

constexpr char kHeaderMagic[8] = {'Q', 'J', 'R', 'N', 'H', 'D', 'R', '1'};
constexpr char kCommitMagic[8] = {'Q', 'J', 'R', 'N', 'E', 'N', 'D', '1'};

// Each entry is its index shifted through eight bit steps; the table is built once, by the static
// in Crc32.
std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

template <class T>
void Append(std::vector<uint8_t>* out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof(T));
}

}  // namespace

// Table-driven CRC-32; crc continues an earlier call's result.
uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  const auto* p = static_cast<const uint8_t*>(data);
  // Inverting on entry and on exit lets a previous result be passed back in as crc, extending the
  // checksum over further bytes.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Builds the body (header, extents with their data) and the commit record.
void EncodeJournal(uint64_t sequence, uint64_t volume_bytes, const std::vector<JournalBlock>& blocks,
                   std::vector<uint8_t>* body, std::vector<uint8_t>* commit) {
  // payload counts each extent record together with its data, so the decoder can find the commit
  // record right after sizeof header + payload bytes.
  uint64_t payload = 0;
  for (const JournalBlock& b : blocks) payload += sizeof(JournalExtent) + b.data.size();
  JournalHeader header{};
  std::memcpy(header.magic, kHeaderMagic, sizeof header.magic);
  header.sequence = sequence;
  header.volume_bytes = volume_bytes;
  header.extent_count = static_cast<uint32_t>(blocks.size());
  header.payload_bytes = payload;
  // The checksum covers only the bytes before header_crc.
  header.header_crc = Crc32(&header, offsetof(JournalHeader, header_crc));
  body->clear();
  body->reserve(sizeof header + payload);
  Append(body, header);
  for (const JournalBlock& b : blocks) {
    JournalExtent extent{b.offset, static_cast<uint32_t>(b.data.size()),
                         Crc32(b.data.data(), b.data.size())};
    Append(body, extent);
    body->insert(body->end(), b.data.begin(), b.data.end());
  }
  JournalCommit record{};
  std::memcpy(record.magic, kCommitMagic, sizeof record.magic);
  record.sequence = sequence;
  // The body checksum spans the header and every extent, so the commit record vouches for all of
  // them at once.
  record.body_crc = Crc32(body->data(), body->size());
  record.commit_crc = Crc32(&record, offsetof(JournalCommit, commit_crc));
  commit->clear();
  Append(commit, record);
}

// Checks every field and checksum before trusting a single block.
bool DecodeJournal(const std::vector<uint8_t>& bytes, uint64_t volume_bytes,
                   std::vector<JournalBlock>* blocks, std::string* why) {
  // On failure blocks may already hold the extents decoded so far; only a true answer makes them
  // usable.
  blocks->clear();
  if (bytes.size() < sizeof(JournalHeader)) {
    *why = "journal empty or shorter than its header";
    return false;
  }
  JournalHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.magic, kHeaderMagic, sizeof header.magic) != 0 ||
      header.header_crc != Crc32(&header, offsetof(JournalHeader, header_crc))) {
    *why = "journal header missing or damaged";
    return false;
  }
  if (header.volume_bytes != volume_bytes) {
    *why = "journal belongs to a volume of another size";
    return false;
  }
  const uint64_t body_size = sizeof header + header.payload_bytes;
  // The first test keeps body_size from wrapping for a huge payload_bytes; the second requires the
  // file to end exactly at the commit record, so truncated writes and trailing bytes both count as
  // incomplete.
  if (header.payload_bytes > bytes.size() || body_size + sizeof(JournalCommit) != bytes.size()) {
    *why = "journal incomplete (no commit record)";
    return false;
  }
  JournalCommit record;
  std::memcpy(&record, bytes.data() + body_size, sizeof record);
  // The sequence must match the header's, so a commit record left from another journal cannot
  // validate this body.
  if (std::memcmp(record.magic, kCommitMagic, sizeof record.magic) != 0 ||
      record.commit_crc != Crc32(&record, offsetof(JournalCommit, commit_crc)) ||
      record.sequence != header.sequence || record.body_crc != Crc32(bytes.data(), body_size)) {
    *why = "journal commit record missing or damaged";
    return false;
  }
  size_t pos = sizeof header;
  for (uint32_t i = 0; i < header.extent_count; ++i) {
    JournalExtent extent;
    // Checked before each copy, so an extent_count larger than the body can hold stops here.
    if (pos + sizeof extent > body_size) {
      *why = "journal extent table runs past its body";
      return false;
    }
    std::memcpy(&extent, bytes.data() + pos, sizeof extent);
    pos += sizeof extent;
    // Written as subtractions so that no sum can overflow: once offset is within volume_bytes,
    // length is compared against the room left after it.
    if (extent.length > body_size - pos || extent.offset > volume_bytes ||
        extent.length > volume_bytes - extent.offset) {
      *why = "journal extent out of bounds";
      return false;
    }
    JournalBlock block;
    block.offset = extent.offset;
    block.data.assign(bytes.begin() + static_cast<ptrdiff_t>(pos),
                      bytes.begin() + static_cast<ptrdiff_t>(pos + extent.length));
    if (Crc32(block.data.data(), block.data.size()) != extent.data_crc) {
      *why = "journal extent checksum mismatch";
      return false;
    }
    pos += extent.length;
    blocks->push_back(std::move(block));
  }
  // The extents must use up the body exactly; bytes left after the last one reject the journal.
  if (pos != body_size) {
    *why = "journal body length disagrees with its extents";
    return false;
  }
  return true;
}

}  // namespace quarn::ntfs
