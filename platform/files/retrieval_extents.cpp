/*
 * Answers the retrieval-pointers request in two steps: ReadRetrievalRequest checks both buffers
 * and takes the starting VCN, then a RetrievalExtents built from that VCN collects runs through
 * Add, merging those that follow on, and Write lays them out after the header.
 */
#include "files/retrieval_extents.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "win/errors.h"
#include "win/ioctl.h"

namespace quarn {

DWORD ReadRetrievalRequest(const void* in, DWORD in_size, const void* out, DWORD out_size,
                           int64_t* start) {
  if (in == nullptr || in_size < sizeof(STARTING_VCN_INPUT_BUFFER)) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || out_size < sizeof(RETRIEVAL_POINTERS_BUFFER)) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  STARTING_VCN_INPUT_BUFFER request;
  std::memcpy(&request, in, sizeof request);
  *start = request.StartingVcn.QuadPart;
  return *start < 0 ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

void RetrievalExtents::Add(int64_t from, int64_t end, int64_t lcn) {
  if (!extents_.empty()) {
    Extent& last = extents_.back();
    // An extent stores only where it ends, so it starts where the previous extent ends, or at
    // start_vcn_ when it is the first.
    const int64_t last_start = extents_.size() > 1 ? extents_[extents_.size() - 2].next_vcn
                                                   : start_vcn_;
    // Holes join holes, and a run joins when its LCN follows on: an extent of VCNs 0 to 4 at LCN
    // 100 takes [4, 6) at LCN 104, since 100 + 4 = 104, and then ends at 6.
    const bool continues =
        (last.lcn == -1 && lcn == -1) ||
        (last.lcn >= 0 && lcn >= 0 && last.lcn + (last.next_vcn - last_start) == lcn);
    if (continues && last.next_vcn == from) {
      last.next_vcn = end;
      return;
    }
  }
  extents_.push_back(Extent{end, lcn});
}

DWORD RetrievalExtents::Write(void* out, DWORD out_size, DWORD* returned) const {
  constexpr DWORD kHeader = offsetof(RETRIEVAL_POINTERS_BUFFER, Extents);
  constexpr DWORD kExtent = sizeof(RETRIEVAL_POINTERS_BUFFER::Extents[0]);
  // Relies on ReadRetrievalRequest having checked that out_size covers the header; only whole
  // extents count, so spare bytes stay unused.
  const size_t room = (out_size - kHeader) / kExtent;
  const size_t count = std::min(extents_.size(), room);
  auto* answer = static_cast<uint8_t*>(out);
  RETRIEVAL_POINTERS_BUFFER header{};
  header.ExtentCount = static_cast<DWORD>(count);
  header.StartingVcn.QuadPart = start_vcn_;
  std::memcpy(answer, &header, kHeader);
  for (size_t i = 0; i < count; ++i) {
    LARGE_INTEGER pair[2];
    pair[0].QuadPart = extents_[i].next_vcn;
    pair[1].QuadPart = extents_[i].lcn;
    std::memcpy(answer + kHeader + i * kExtent, pair, kExtent);
  }
  *returned = static_cast<DWORD>(kHeader + count * kExtent);
  return count < extents_.size() ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

}  // namespace quarn
