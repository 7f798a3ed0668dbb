/*
 * Answers the volume-bitmap request in order: Read keeps the request and the output buffer, Begin
 * writes the header from a start rounded down to a multiple of 8, the file system fills bits() for
 * covered() clusters, and Finish pads the last byte and reports the size.
 */
#include "files/volume_bitmap_answer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "win/errors.h"
#include "win/ioctl.h"

namespace quarn {

static_assert(offsetof(VOLUME_BITMAP_BUFFER, Buffer) == 16, "the bitmap's header");

DWORD VolumeBitmapAnswer::Read(const void* in, DWORD in_size, void* out, DWORD out_size) {
  if (in == nullptr || in_size < sizeof(STARTING_LCN_INPUT_BUFFER)) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || out_size < kHeader) return ERROR_INSUFFICIENT_BUFFER;
  STARTING_LCN_INPUT_BUFFER request;
  std::memcpy(&request, in, sizeof request);
  requested_ = request.StartingLcn.QuadPart;
  out_ = static_cast<uint8_t*>(out);
  out_size_ = out_size;
  return ERROR_SUCCESS;
}

DWORD VolumeBitmapAnswer::Begin(int64_t total_clusters) {
  if (requested_ < 0 || requested_ >= total_clusters) return ERROR_INVALID_PARAMETER;
  // StartingLcn 13 on a volume of 20 clusters gives start 8, clusters_ 12 and wanted_ 2 bytes;
  // bytes_ is then cut to what the output holds past the header.
  start_ = requested_ & ~int64_t{7};
  clusters_ = total_clusters - start_;
  wanted_ = static_cast<uint64_t>((clusters_ + 7) / 8);
  bytes_ = std::min<uint64_t>(wanted_, out_size_ - kHeader);
  VOLUME_BITMAP_BUFFER header{};
  header.StartingLcn.QuadPart = start_;
  header.BitmapSize.QuadPart = clusters_;
  std::memcpy(out_, &header, kHeader);
  return ERROR_SUCCESS;
}

int64_t VolumeBitmapAnswer::covered() const {
  return std::min<int64_t>(clusters_, static_cast<int64_t>(bytes_) * 8);
}

DWORD VolumeBitmapAnswer::Finish(DWORD* returned) {
  // Pads only when the last byte fits: with 12 clusters it gets 0xFF << 4, setting the four bits
  // past the volume's end.
  if (bytes_ == wanted_ && clusters_ % 8 != 0) {
    bits()[bytes_ - 1] |= static_cast<uint8_t>(0xFF << (clusters_ % 8));
  }
  *returned = static_cast<DWORD>(kHeader + bytes_);
  return bytes_ < wanted_ ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

}  // namespace quarn
