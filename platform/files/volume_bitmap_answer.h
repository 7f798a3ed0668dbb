// The answer of FSCTL_GET_VOLUME_BITMAP, whatever the file system: the
// request's checks and the VOLUME_BITMAP_BUFFER (win/ioctl.h) from StartingLcn
// rounded down to a multiple of 8, BitmapSize counting the clusters from there
// to the end of the volume. The file system fills in the bits.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace quarn {

class VolumeBitmapAnswer {
 public:
  // Reads the request and checks the output's room for the header.
  // ERROR_SUCCESS, ERROR_INVALID_PARAMETER for a short input, or
  // ERROR_INSUFFICIENT_BUFFER for an output smaller than the header.
  DWORD Read(const void* in, DWORD in_size, void* out, DWORD out_size);

  // Writes the header for a volume of total_clusters. ERROR_SUCCESS, or
  // ERROR_INVALID_PARAMETER for a start at or past the end.
  DWORD Begin(int64_t total_clusters);

  int64_t start() const { return start_; }  // the LCN of the first bit
  // How many clusters' bits the output holds, and their bytes.
  int64_t covered() const;
  uint64_t bytes() const { return bytes_; }
  uint8_t* bits() const { return out_ + kHeader; }

  // Marks the clusters past the end of the volume in its last byte as in use.
  // ERROR_SUCCESS, or ERROR_MORE_DATA when the output held only a part;
  // *returned is the bytes written.
  DWORD Finish(DWORD* returned);

 private:
  static constexpr DWORD kHeader = 16;  // StartingLcn and BitmapSize

  uint8_t* out_ = nullptr;
  DWORD out_size_ = 0;
  int64_t requested_ = 0;
  int64_t start_ = 0;
  int64_t clusters_ = 0;
  uint64_t wanted_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace quarn
