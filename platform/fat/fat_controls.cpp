#include "fat/fat_controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "retrieval_extents.h"
#include "win/errors.h"
#include "win/ioctl.h"

namespace quarn::fat {

DWORD QueryFatVolumeBitmap(FatVolume& volume, const void* in, DWORD in_size, void* out,
                           DWORD out_size, DWORD* returned) {
  *returned = 0;
  if (in == nullptr || in_size < sizeof(STARTING_LCN_INPUT_BUFFER)) return ERROR_INVALID_PARAMETER;
  constexpr DWORD kHeader = offsetof(VOLUME_BITMAP_BUFFER, Buffer);
  if (out == nullptr || out_size < kHeader) return ERROR_INSUFFICIENT_BUFFER;
  STARTING_LCN_INPUT_BUFFER request;
  std::memcpy(&request, in, sizeof request);

  auto lock = volume.Lock();
  const FatGeometry& g = volume.geometry();
  const int64_t total = g.cluster_count;
  if (request.StartingLcn.QuadPart < 0 || request.StartingLcn.QuadPart >= total) {
    return ERROR_INVALID_PARAMETER;
  }
  const int64_t start = request.StartingLcn.QuadPart & ~int64_t{7};
  const int64_t clusters = total - start;
  const uint64_t wanted = static_cast<uint64_t>((clusters + 7) / 8);
  const uint64_t bytes = std::min<uint64_t>(wanted, out_size - kHeader);
  auto* answer = static_cast<uint8_t*>(out);
  VOLUME_BITMAP_BUFFER header{};
  header.StartingLcn.QuadPart = start;
  header.BitmapSize.QuadPart = clusters;
  std::memcpy(answer, &header, kHeader);
  uint8_t* bits = answer + kHeader;
  std::memset(bits, 0, static_cast<size_t>(bytes));
  const int64_t covered = std::min<int64_t>(clusters, static_cast<int64_t>(bytes) * 8);
  for (int64_t i = 0; i < covered; ++i) {
    const uint32_t cluster = static_cast<uint32_t>(start + i) + kFirstDataCluster;
    if (volume.table().Get(cluster) != 0) bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  // Clusters past the end of the volume in its last byte read as in use.
  if (bytes == wanted && clusters % 8 != 0) {
    bits[bytes - 1] |= static_cast<uint8_t>(0xFF << (clusters % 8));
  }
  *returned = static_cast<DWORD>(kHeader + bytes);
  return bytes < wanted ? ERROR_MORE_DATA : ERROR_SUCCESS;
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
  if (static_cast<uint64_t>(start) >= clusters.size()) return ERROR_HANDLE_EOF;

  RetrievalExtents extents(start);
  for (size_t vcn = static_cast<size_t>(start); vcn < clusters.size(); ++vcn) {
    const int64_t at = static_cast<int64_t>(vcn);
    extents.Add(at, at + 1, int64_t{clusters[vcn]} - kFirstDataCluster);
  }
  return extents.Write(out, out_size, returned);
}

}  // namespace quarn::fat
