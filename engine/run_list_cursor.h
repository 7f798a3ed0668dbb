// Step-by-step decoding of an NTFS run list (mapping pairs): each run is a
// header byte whose low four bits give the size of the length field and
// whose high four bits give the size of the signed, relative LCN field.
#pragma once

#include <windows.h>

// One decoded run.
struct DecodedRun {
  ULONGLONG vcn;     // first VCN of the run
  ULONGLONG length;  // clusters, at least 1
  ULONGLONG lcn;     // first cluster; kVirtualLcn when the offset field is absent
};

enum class RunStep { kRun, kEnd, kDamaged };

// Walks the runs of list[0, length). A run without an offset field (size
// nibble 0) is virtual; every offset present is a real delta, 0 and -1
// included (0 from LCN 0 is the boot sector's run). A field wider than
// 8 bytes, a length of 0 or with its top bit set, a field cut by the end of
// the list, an LCN that would fall below 0 or a VCN or LCN that would pass
// 2^63 is damage.
class RunListCursor {
 public:
  RunListCursor(const BYTE* list, ULONGLONG length, ULONGLONG lowestVcn)
      : list_(list), length_(list == nullptr ? 0 : length), vcn_(lowestVcn) {}

  RunStep Next(DecodedRun* run);

 private:
  const BYTE* list_;
  ULONGLONG length_;
  ULONGLONG position_ = 0;
  ULONGLONG vcn_;
  ULONGLONG lcn_ = 0;
};
