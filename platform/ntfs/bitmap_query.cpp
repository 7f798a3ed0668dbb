#include <algorithm>
#include <cstring>

#include "ntfs/control_codes.h"
#include "win/errors.h"

namespace quarn::ntfs {

DWORD QueryVolumeBitmap(Volume& volume, const void* in, DWORD in_size, void* out, DWORD out_size,
                        DWORD* returned) {
  *returned = 0;
  if (in == nullptr || in_size < sizeof(STARTING_LCN_INPUT_BUFFER)) return ERROR_INVALID_PARAMETER;
  constexpr DWORD kHeader = offsetof(VOLUME_BITMAP_BUFFER, Buffer);
  if (out == nullptr || out_size < kHeader) return ERROR_INSUFFICIENT_BUFFER;
  STARTING_LCN_INPUT_BUFFER request;
  std::memcpy(&request, in, sizeof request);

  auto lock = volume.Lock();
  ntfs_volume* vol = volume.vol();
  if (vol == nullptr) return ERROR_NOT_READY;
  const int64_t total = vol->nr_clusters;
  const int64_t start = request.StartingLcn.QuadPart & ~int64_t{7};
  if (request.StartingLcn.QuadPart < 0 || request.StartingLcn.QuadPart >= total) return ERROR_INVALID_PARAMETER;

  const int64_t clusters = total - start;
  const uint64_t wanted = static_cast<uint64_t>((clusters + 7) / 8);
  const uint64_t room = out_size - kHeader;
  const uint64_t bytes = std::min(wanted, room);
  auto* answer = static_cast<uint8_t*>(out);
  VOLUME_BITMAP_BUFFER header{};
  header.StartingLcn.QuadPart = start;
  header.BitmapSize.QuadPart = clusters;
  std::memcpy(answer, &header, kHeader);
  if (bytes > 0 && ntfs_attr_pread(vol->lcnbmp_na, start / 8, static_cast<s64>(bytes),
                                   answer + kHeader) != static_cast<s64>(bytes)) {
    return ERROR_READ_FAULT;
  }
  // Clusters past the end of the volume in its last byte read as in use.
  if (bytes == wanted && clusters % 8 != 0) {
    answer[kHeader + bytes - 1] |= static_cast<uint8_t>(0xFF << (clusters % 8));
  }
  *returned = static_cast<DWORD>(kHeader + bytes);
  return bytes < wanted ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

}  // namespace quarn::ntfs
