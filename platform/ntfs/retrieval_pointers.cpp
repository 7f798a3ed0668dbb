/*
 * Answers a retrieval-pointers request for one attribute. ReadRetrievalRequest checks the buffers
 * and gives the starting VCN. Under the volume lock, the attribute's whole run list is mapped, and
 * every run at or past that VCN goes into RetrievalExtents, which writes them to the output
 * buffer.
 */
#include "ntfs/control_codes.h"
#include "files/retrieval_extents.h"
#include "win/errors.h"

namespace quarn::ntfs {

DWORD QueryRetrievalPointers(Volume& volume, Attribute* attribute, const void* in, DWORD in_size,
                             void* out, DWORD out_size, DWORD* returned) {
  *returned = 0;
  int64_t start = 0;
  if (DWORD refused = ReadRetrievalRequest(in, in_size, out, out_size, &start)) return refused;
  // With no attribute (a directory whose index is only resident), the answer is the same as for a
  // stream with no clusters.
  if (attribute == nullptr) return ERROR_HANDLE_EOF;

  auto lock = volume.Lock();
  ntfs_attr* na = attribute->attr();
  if (na == nullptr) return ERROR_NOT_READY;
  // A resident or unallocated attribute has no clusters to report.
  if (!NAttrNonResident(na) || na->allocated_size == 0) return ERROR_HANDLE_EOF;
  if (ntfs_attr_map_whole_runlist(na) != 0) return ERROR_READ_FAULT;

  // The runs from the requested VCN on; holes keep LCN -1.
  RetrievalExtents extents(start);
  for (const runlist_element* rl = na->rl; rl->length != 0; ++rl) {
    const int64_t end = rl->vcn + rl->length;
    if (end <= start) continue;
    // A run that straddles the start is cut. For a run at VCN 10, length 8, LCN 100, with start
    // 13, the extent is VCN 13 to 18 at LCN 103.
    const int64_t from = rl->vcn < start ? start : rl->vcn;
    extents.Add(from, end, rl->lcn < 0 ? -1 : rl->lcn + (from - rl->vcn));
  }
  if (extents.empty()) return ERROR_HANDLE_EOF;
  return extents.Write(out, out_size, returned);
}

}  // namespace quarn::ntfs
