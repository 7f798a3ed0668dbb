// The answer of FSCTL_GET_RETRIEVAL_POINTERS, whatever the file system: the
// request's checks, the extents of a stream from the requested VCN on, and
// the RETRIEVAL_POINTERS_BUFFER they fill (win/ioctl.h).
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

namespace quarn {

// Reads the starting VCN of a request. ERROR_SUCCESS with *start, else
// ERROR_INVALID_PARAMETER for a short input or a negative VCN, and
// ERROR_INSUFFICIENT_BUFFER for an output without room for the header and
// one extent.
DWORD ReadRetrievalRequest(const void* in, DWORD in_size, const void* out, DWORD out_size,
                           int64_t* start);

// The extents of a stream from one VCN on, each ending at its next VCN with
// the LCN of its first cluster (-1 for a hole). Runs are added in VCN order;
// a run that continues the last extent on disk (or as a hole) joins it.
class RetrievalExtents {
 public:
  explicit RetrievalExtents(int64_t start_vcn) : start_vcn_(start_vcn) {}

  // Adds VCNs [from, end) at lcn (-1: a hole).
  void Add(int64_t from, int64_t end, int64_t lcn);
  bool empty() const { return extents_.empty(); }

  // Fills the output buffer with as many extents as it holds. ERROR_SUCCESS,
  // or ERROR_MORE_DATA when some were left out; *returned is the bytes
  // written. The output was checked by ReadRetrievalRequest.
  DWORD Write(void* out, DWORD out_size, DWORD* returned) const;

 private:
  struct Extent {
    int64_t next_vcn, lcn;
  };
  int64_t start_vcn_;
  std::vector<Extent> extents_;
};

}  // namespace quarn
