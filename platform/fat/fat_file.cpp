/*
 * Serves handles to FAT files, folders and whole volumes. A handle keeps the parent folder and
 * slot of its entry rather than a copy, so each call reads the entry and its cluster chain again
 * under the volume lock and sees any committed change, such as a move or a delete. Reads walk the
 * chain one cluster at a time; writes are refused, and the size comes from the entry.
 */
#include "fat/fat_file.h"

#include <algorithm>
#include <cstring>

#include "win/errors.h"

namespace quarn::fat {

uint64_t FatShareId(FolderId parent, uint32_t slot) {
  // Example: parent 5 and slot 3 give (327680 | 3) + 1 = 327684; the added 1 keeps 0 for the root.
  return ((uint64_t{parent} << 16) | slot) + 1;  // a folder holds at most 65,536 slots
}

bool FatFile::CurrentEntry(DirectoryEntry* entry, uint64_t* offset, DWORD* error) {
  if (is_volume() || target_.root) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  FatVolume& volume = *target_.volume;
  if (!volume.SlotOffset(target_.parent, target_.slot, offset, error) ||
      !volume.ReadBytes(*offset, entry, sizeof *entry, error)) {
    return false;
  }
  // A slot that has since been deleted, or now lies past the end mark, makes the handle answer
  // ERROR_FILE_NOT_FOUND.
  if (entry->name[0] == kEndOfDirectory || entry->name[0] == kDeletedEntry) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  return true;
}

bool FatFile::CurrentClusters(std::vector<uint32_t>* clusters, DWORD* error) {
  clusters->clear();
  FatVolume& volume = *target_.volume;
  const FatGeometry& g = volume.geometry();
  if (target_.root) {
    // The fixed root of FAT12/16 has no chain and succeeds with an empty list.
    return g.type != FatType::fat32 || volume.Chain(g.root_cluster, clusters, error);
  }
  DirectoryEntry entry;
  uint64_t offset = 0;
  if (!CurrentEntry(&entry, &offset, error)) return false;
  FatDirEntry parsed;
  parsed.raw = entry;
  const uint32_t first = parsed.first_cluster(g.type);
  // A first cluster of 0 (an empty file) succeeds with no clusters.
  return first == 0 || volume.Chain(first, clusters, error);
}

BOOL FatFile::ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done, DWORD* error) {
  *done = 0;
  FatVolume& volume = *target_.volume;
  auto lock = volume.Lock();
  const FatGeometry& g = volume.geometry();
  if (is_volume()) {
    const uint64_t total = g.total_sectors * g.bytes_per_sector;
    // A read on the volume is cut at its last byte, and a read past the end succeeds with 0 bytes.
    if (offset >= total) return TRUE;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(length, total - offset));
    if (!volume.ReadBytes(offset, buffer, count, error)) return FALSE;
    *done = static_cast<DWORD>(count);
    return TRUE;
  }
  if (is_directory()) {
    *error = ERROR_INVALID_FUNCTION;
    return FALSE;
  }
  DirectoryEntry entry;
  uint64_t entry_offset = 0;
  std::vector<uint32_t> clusters;
  if (!CurrentEntry(&entry, &entry_offset, error) || !CurrentClusters(&clusters, error)) {
    return FALSE;
  }
  const uint64_t size = entry.file_size;
  // A read at or past the file's size succeeds with 0 bytes, as at end of file.
  if (offset >= size) return TRUE;
  uint64_t left = std::min<uint64_t>(length, size - offset);
  auto* out = static_cast<uint8_t*>(buffer);
  while (left > 0) {
    // With 4096-byte clusters, offset 5000 and length 4000 read 3192 bytes from index 1 at 904,
    // then 808 bytes from index 2 at 0.
    const uint64_t index = offset / g.bytes_per_cluster;
    const uint64_t within = offset % g.bytes_per_cluster;
    if (index >= clusters.size()) {
      *error = ERROR_FILE_CORRUPT;  // the volume check makes chains as long as their files
      return FALSE;
    }
    const uint64_t piece = std::min<uint64_t>(left, g.bytes_per_cluster - within);
    if (!volume.ReadBytes(g.ClusterOffset(clusters[index]) + within, out, piece, error)) {
      return FALSE;
    }
    out += piece;
    offset += piece;
    left -= piece;
    *done += static_cast<DWORD>(piece);
  }
  return TRUE;
}

BOOL FatFile::WriteAt(uint64_t, const void*, DWORD, DWORD* done, DWORD* error) {
  *done = 0;
  *error = ERROR_NOT_SUPPORTED;
  return FALSE;
}

BOOL FatFile::GetSize(uint64_t* size, DWORD* error) {
  FatVolume& volume = *target_.volume;
  auto lock = volume.Lock();
  const FatGeometry& g = volume.geometry();
  if (is_volume()) {
    *size = g.total_sectors * g.bytes_per_sector;
    return TRUE;
  }
  if (is_directory()) {
    *size = 0;
    return TRUE;
  }
  DirectoryEntry entry;
  uint64_t offset = 0;
  if (!CurrentEntry(&entry, &offset, error)) return FALSE;
  *size = entry.file_size;
  return TRUE;
}

BOOL FatFile::Flush(DWORD*) { return TRUE; }  // every change is durable when it returns

}  // namespace quarn::fat
