/*
 * Turns the raw bytes of a FAT directory into its entries. One forward pass over the 32-byte slots
 * gathers long-name pieces into a buffer and attaches the name to the short entry that follows
 * them, but only if the pieces count down without a gap and carry that entry's checksum. Helpers
 * decode the short name with its case flags, split or join the two halves of the first cluster
 * number, and compute the checksum the pieces are matched by.
 */
#include "fat/fat_directory.h"

#include <cstring>

namespace quarn::fat {

namespace {

// The short name's bytes as text: code page 437's ASCII half as is, its upper
// half through Latin-1 (no name the tests or Windows tools make goes there).
std::u16string ShortNameText(const DirectoryEntry& entry) {
  auto part = [&](size_t from, size_t length, bool lower) {
    std::u16string text;
    for (size_t i = from; i < from + length; ++i) {
      uint8_t c = entry.name[i];
      // A stored first byte of kKanjiLeadE5 stands for a name that really begins with the
      // kDeletedEntry byte, which cannot be stored there because it marks a deleted slot.
      if (i == 0 && c == kKanjiLeadE5) c = kDeletedEntry;
      // Only ASCII A to Z are lowered, by adding 32, and only when the entry's case flag for that
      // part is set.
      text.push_back(static_cast<char16_t>(lower && c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  };
  std::u16string base = part(0, 8, (entry.case_flags & kLowerCaseBase) != 0);
  std::u16string extension = part(8, 3, (entry.case_flags & kLowerCaseExtension) != 0);
  return extension.empty() ? base : base + u"." + extension;
}

// The 13 units a long-name piece holds.
void PieceUnits(const LongNameEntry& piece, char16_t* units) {
  for (int i = 0; i < 5; ++i) units[i] = piece.name1[i];
  for (int i = 0; i < 6; ++i) units[5 + i] = piece.name2[i];
  for (int i = 0; i < 2; ++i) units[11 + i] = piece.name3[i];
}

}  // namespace

uint32_t FatDirEntry::first_cluster(FatType type) const {
  // On FAT32 a high half of 1 and a low half of 2 give cluster 65538; on FAT12/16 the high field
  // is not read.
  const uint32_t high = type == FatType::fat32 ? uint32_t{raw.first_cluster_high} << 16 : 0;
  return high | raw.first_cluster_low;
}

void SetFirstCluster(DirectoryEntry* entry, uint32_t cluster, FatType type) {
  entry->first_cluster_low = static_cast<uint16_t>(cluster & 0xFFFF);
  // On FAT12/16 the high field is left as it was.
  if (type == FatType::fat32) entry->first_cluster_high = static_cast<uint16_t>(cluster >> 16);
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  // Each step rotates the 8-bit sum right by one bit and adds the next name byte, wrapping at 256.
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

std::vector<FatDirEntry> ParseDirectory(const std::vector<uint8_t>& bytes) {
  std::vector<FatDirEntry> entries;
  // The long name being gathered: its pieces come last piece first.
  std::u16string pending(20 * kLongNameUnitsPerEntry, u'\0');
  int expected_order = 0;  // the order of the next piece wanted; 0: none under way
  uint8_t pending_checksum = 0;
  uint32_t pending_first = 0;
  size_t pending_units = 0;
  const uint32_t slots = static_cast<uint32_t>(bytes.size() / sizeof(DirectoryEntry));
  for (uint32_t slot = 0; slot < slots; ++slot) {
    const uint8_t* at = bytes.data() + size_t{slot} * sizeof(DirectoryEntry);
    // Nothing after the end mark is read, even slots that hold data.
    if (at[0] == kEndOfDirectory) break;
    // A deleted slot drops any name gathered so far.
    if (at[0] == kDeletedEntry) {
      expected_order = 0;
      pending_units = 0;
      continue;
    }
    if (at[11] == kLongNameAttributes) {
      LongNameEntry piece;
      std::memcpy(&piece, at, sizeof piece);
      const int order = piece.order & 0x1F;
      // A piece flagged last starts a new name and throws away any half-gathered one; its order is
      // the number of pieces to come, itself included.
      if ((piece.order & kLastLongNamePiece) != 0 && order >= 1 && order <= 20) {
        expected_order = order;
        pending_checksum = piece.checksum;
        pending_first = slot;
        pending_units = size_t(order) * kLongNameUnitsPerEntry;
      } else if (order == 0 || order != expected_order || piece.checksum != pending_checksum) {
        expected_order = 0;  // a piece out of place: the name is broken
        pending_units = 0;
        continue;
      }
      // Piece n fills units (n - 1) * 13 up to n * 13, so piece 3 fills units 26 to 38.
      PieceUnits(piece, &pending[size_t(order - 1) * kLongNameUnitsPerEntry]);
      expected_order = order - 1;
      continue;
    }
    DirectoryEntry raw;
    std::memcpy(&raw, at, sizeof raw);
    // The name counts only if the countdown reached 0; otherwise the pieces are ignored and the
    // entry's first slot is its own slot.
    const bool gathered = expected_order == 0 && pending_units != 0 &&
                          pending_checksum == ShortNameChecksum(raw.name);
    const uint32_t first = gathered ? pending_first : slot;
    std::u16string long_name;
    if (gathered) {
      long_name.assign(pending, 0, pending_units);
      // A name whose length is not a multiple of 13 ends with a NUL; it is cut there, dropping the
      // padding after it.
      size_t end = long_name.find(u'\0');
      if (end != std::u16string::npos) long_name.resize(end);
    }
    pending_units = 0;
    expected_order = 0;
    // The label is skipped only after the pending name is cleared, so its pieces cannot pass to
    // the next entry.
    if ((raw.attributes & kVolumeLabelAttribute) != 0) continue;
    FatDirEntry entry;
    entry.raw = raw;
    entry.long_name = std::move(long_name);
    entry.short_name = ShortNameText(raw);
    entry.slot = slot;
    entry.first_slot = first;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace quarn::fat
