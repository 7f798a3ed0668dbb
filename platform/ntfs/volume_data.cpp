/*
 * Answers the NTFS volume data query: under the volume's lock it reads the boot sector raw for
 * serial and sector count, counts used clusters from the cluster bitmap, and fills
 * NTFS_VOLUME_DATA_BUFFER from those and the library's geometry and MFT fields.
 */
#include <cstring>
#include <vector>

#include "ntfs/control_codes.h"
#include "win/errors.h"

namespace quarn::ntfs {

// *returned stays 0 on every failure; out is written only on success, and whole.
DWORD QueryNtfsVolumeData(Volume& volume, void* out, DWORD out_size, DWORD* returned) {
  *returned = 0;
  if (out == nullptr || out_size < sizeof(NTFS_VOLUME_DATA_BUFFER)) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  auto lock = volume.Lock();
  ntfs_volume* vol = volume.vol();
  if (vol == nullptr) return ERROR_NOT_READY;
  NTFS_BOOT_SECTOR boot;
  DWORD error = 0;
  if (!volume.ReadRaw(0, &boot, sizeof boot, &error)) return error;

  // Free clusters counted from the bitmap itself: the library's own count is
  // not kept up by the bitmap calls of the moves.
  const int64_t total = vol->nr_clusters;
  std::vector<uint8_t> bits(static_cast<size_t>((total + 7) / 8));
  if (ntfs_attr_pread(vol->lcnbmp_na, 0, static_cast<s64>(bits.size()), bits.data()) !=
      static_cast<s64>(bits.size())) {
    return ERROR_READ_FAULT;
  }
  int64_t used = 0;
  for (int64_t byte = 0; byte < total / 8; ++byte) used += __builtin_popcount(bits[byte]);
  // Whole bytes go through popcount, then the last partial byte bit by bit: with 20 clusters,
  // bytes 0-1 are popcounted and clusters 16-19 tested singly, so padding bits past the end never
  // count.
  for (int64_t c = total / 8 * 8; c < total; ++c) used += (bits[c / 8] >> (c % 8)) & 1;

  NTFS_VOLUME_DATA_BUFFER data{};
  data.VolumeSerialNumber.QuadPart = static_cast<LONGLONG>(le64_to_cpu(boot.volume_serial_number));
  data.NumberSectors.QuadPart = static_cast<LONGLONG>(sle64_to_cpu(boot.number_of_sectors));
  data.TotalClusters.QuadPart = total;
  data.FreeClusters.QuadPart = total - used;
  data.TotalReserved.QuadPart = 0;
  data.BytesPerSector = vol->sector_size;
  data.BytesPerCluster = vol->cluster_size;
  data.BytesPerFileRecordSegment = vol->mft_record_size;
  // Zero when a record is smaller than a cluster, e.g. 1024-byte records on 4096-byte clusters.
  data.ClustersPerFileRecordSegment =
      vol->mft_record_size >= vol->cluster_size ? vol->mft_record_size / vol->cluster_size : 0;
  data.MftValidDataLength.QuadPart = vol->mft_na->initialized_size;
  data.MftStartLcn.QuadPart = vol->mft_lcn;
  data.Mft2StartLcn.QuadPart = vol->mftmirr_lcn;
  data.MftZoneStart.QuadPart = vol->mft_zone_start;
  data.MftZoneEnd.QuadPart = vol->mft_zone_end;
  std::memcpy(out, &data, sizeof data);
  *returned = sizeof data;
  return ERROR_SUCCESS;
}

}  // namespace quarn::ntfs
