/*
 * Answers two file-system control codes on a FAT volume: the volume bitmap is read from the
 * in-memory allocation table, and retrieval pointers from a file's current cluster chain. Each
 * call first checks the caller's buffers, then takes the volume lock and fills the reply through a
 * helper that writes the Windows layout. LCNs count from the first data cluster, so cluster
 * numbers are shifted by kFirstDataCluster on the way in and out.
 */
#include "fat/fat_controls.h"

#include <cstring>
#include <vector>

#include "files/retrieval_extents.h"
#include "files/volume_bitmap_answer.h"
#include "win/errors.h"
#include "win/ioctl.h"

namespace quarn::fat {

DWORD QueryFatVolumeBitmap(FatVolume& volume, const void* in, DWORD in_size, void* out,
                           DWORD out_size, DWORD* returned) {
  *returned = 0;
  VolumeBitmapAnswer answer;
  if (DWORD refused = answer.Read(in, in_size, out, out_size)) return refused;

  auto lock = volume.Lock();
  if (DWORD refused = answer.Begin(volume.geometry().cluster_count)) return refused;
  uint8_t* bits = answer.bits();
  std::memset(bits, 0, static_cast<size_t>(answer.bytes()));
  // Bit i of the reply stands for LCN start + i, which is FAT entry start + i + kFirstDataCluster;
  // for example, start 8 and i 3 give LCN 11, read from entry 13, and set bit 3 of byte 1.
  for (int64_t i = 0; i < answer.covered(); ++i) {
    const uint32_t cluster = static_cast<uint32_t>(answer.start() + i) + kFirstDataCluster;
    if (volume.table().Get(cluster) != 0) bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  return answer.Finish(returned);
}

DWORD QueryFatRetrievalPointers(FatFile& file, const void* in, DWORD in_size, void* out,
                                DWORD out_size, DWORD* returned) {
  *returned = 0;
  int64_t start = 0;
  if (DWORD refused = ReadRetrievalRequest(in, in_size, out, out_size, &start)) return refused;

  auto lock = file.volume()->Lock();
  std::vector<uint32_t> clusters;
  DWORD error = 0;
  if (!file.CurrentClusters(&clusters, &error)) return error;
  // A file without clusters or the fixed FAT12/16 root gives an empty list, so any start fails
  // here with ERROR_HANDLE_EOF, as does a start at or past the chain's length.
  if (static_cast<uint64_t>(start) >= clusters.size()) return ERROR_HANDLE_EOF;

  RetrievalExtents extents(start);
  // Each VCN is handed over as a run of one cluster, its LCN being the cluster number minus
  // kFirstDataCluster.
  for (size_t vcn = static_cast<size_t>(start); vcn < clusters.size(); ++vcn) {
    const int64_t at = static_cast<int64_t>(vcn);
    extents.Add(at, at + 1, int64_t{clusters[vcn]} - kFirstDataCluster);
  }
  return extents.Write(out, out_size, returned);
}

}  // namespace quarn::fat
