#include <cstring>
#include <vector>

#include "ntfs/control_codes.h"
#include "win/errors.h"

namespace quarn::ntfs {

DWORD QueryRetrievalPointers(Volume& volume, Attribute* attribute, const void* in, DWORD in_size,
                             void* out, DWORD out_size, DWORD* returned) {
  *returned = 0;
  if (in == nullptr || in_size < sizeof(STARTING_VCN_INPUT_BUFFER)) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || out_size < sizeof(RETRIEVAL_POINTERS_BUFFER)) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  STARTING_VCN_INPUT_BUFFER request;
  std::memcpy(&request, in, sizeof request);
  const int64_t start = request.StartingVcn.QuadPart;
  if (start < 0) return ERROR_INVALID_PARAMETER;
  if (attribute == nullptr) return ERROR_HANDLE_EOF;

  auto lock = volume.Lock();
  ntfs_attr* na = attribute->attr();
  if (na == nullptr) return ERROR_NOT_READY;
  if (!NAttrNonResident(na) || na->allocated_size == 0) return ERROR_HANDLE_EOF;
  if (ntfs_attr_map_whole_runlist(na) != 0) return ERROR_READ_FAULT;

  // The runs from the requested VCN on, neighbours that continue each other
  // (on disk or as holes) taken as one extent.
  struct Extent {
    int64_t next_vcn, lcn;
  };
  std::vector<Extent> extents;
  int64_t last_end = start;
  for (const runlist_element* rl = na->rl; rl->length != 0; ++rl) {
    int64_t end = rl->vcn + rl->length;
    if (end <= start) continue;
    int64_t from = rl->vcn < start ? start : rl->vcn;
    int64_t lcn = rl->lcn < 0 ? -1 : rl->lcn + (from - rl->vcn);
    if (!extents.empty()) {
      Extent& prev = extents.back();
      int64_t prev_start = extents.size() > 1 ? extents[extents.size() - 2].next_vcn : start;
      bool continues = (prev.lcn == -1 && lcn == -1) ||
                       (prev.lcn >= 0 && lcn >= 0 && prev.lcn + (prev.next_vcn - prev_start) == lcn);
      if (continues && prev.next_vcn == from) {
        prev.next_vcn = end;
        last_end = end;
        continue;
      }
    }
    extents.push_back(Extent{end, lcn});
    last_end = end;
  }
  if (extents.empty() || start >= last_end) return ERROR_HANDLE_EOF;

  constexpr DWORD kHeader = offsetof(RETRIEVAL_POINTERS_BUFFER, Extents);
  constexpr DWORD kExtent = sizeof(RETRIEVAL_POINTERS_BUFFER::Extents[0]);
  const size_t room = (out_size - kHeader) / kExtent;
  const size_t count = extents.size() < room ? extents.size() : room;
  auto* answer = static_cast<uint8_t*>(out);
  RETRIEVAL_POINTERS_BUFFER header{};
  header.ExtentCount = static_cast<DWORD>(count);
  header.StartingVcn.QuadPart = start;
  std::memcpy(answer, &header, kHeader);
  for (size_t i = 0; i < count; ++i) {
    LARGE_INTEGER pair[2];
    pair[0].QuadPart = extents[i].next_vcn;
    pair[1].QuadPart = extents[i].lcn;
    std::memcpy(answer + kHeader + i * kExtent, pair, kExtent);
  }
  *returned = static_cast<DWORD>(kHeader + count * kExtent);
  return count < extents.size() ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

}  // namespace quarn::ntfs
