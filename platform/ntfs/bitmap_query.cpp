/*
 * Answers FSCTL_GET_VOLUME_BITMAP. VolumeBitmapAnswer checks the request and lays out the output,
 * and this code reads the needed bytes of $Bitmap under the volume lock.
 */
#include "ntfs/control_codes.h"
#include "files/volume_bitmap_answer.h"
#include "win/errors.h"

namespace quarn::ntfs {

DWORD QueryVolumeBitmap(Volume& volume, const void* in, DWORD in_size, void* out, DWORD out_size,
                        DWORD* returned) {
  *returned = 0;
  VolumeBitmapAnswer answer;
  if (DWORD refused = answer.Read(in, in_size, out, out_size)) return refused;

  auto lock = volume.Lock();
  ntfs_volume* vol = volume.vol();
  if (vol == nullptr) return ERROR_NOT_READY;
  if (DWORD refused = answer.Begin(vol->nr_clusters)) return refused;
  const s64 bytes = static_cast<s64>(answer.bytes());
  // The start is rounded down to a multiple of 8, so start / 8 is the byte of $Bitmap that holds
  // its bit.
  if (bytes > 0 &&
      ntfs_attr_pread(vol->lcnbmp_na, answer.start() / 8, bytes, answer.bits()) != bytes) {
    return ERROR_READ_FAULT;
  }
  return answer.Finish(returned);
}

}  // namespace quarn::ntfs
