#include "attribute_data.h"

#include <cstring>

#include "job_heap.h"
#include "mft_reader.h"
#include "ntfs_record.h"
#include "run_list_cursor.h"
#include "ntfs_geometry.h"
#include "volume_read.h"

namespace {

// Answers nullptr with reason in *why (when given).
BYTE* Unread(MftRecordFault* why, MftRecordFault reason) {
  if (why != nullptr) *why = reason;
  return nullptr;
}

}  // namespace

BYTE* ReadAttributeData(const BYTE* runList, ULONGLONG runListLength, ULONGLONG start,
                        ULONGLONG count, DefragJob* job, MftRecordFault* why) {
  if (runList == nullptr || runListLength == 0) {
    return Unread(why, MftRecordFault::kAttributeListRunListDamaged);
  }
  if (job == nullptr) return Unread(why, MftRecordFault::kAttributeListUnreadable);
  const ULONGLONG limit = job->policy.shortAttributeReads == 1 ? kShortAttributeDataBytes : 0x7FFFFFFFULL;
  if (count >= limit) return Unread(why, MftRecordFault::kAttributeListTooLarge);
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  const ULONGLONG sector = geometry->bytesPerSector;
  const ULONGLONG cluster = geometry->bytesPerCluster;
  if (sector == 0 || cluster == 0) return Unread(why, MftRecordFault::kAttributeListUnreadable);
  const ULONGLONG rounded = (count + sector - 1) / sector * sector;
  BYTE* buffer = static_cast<BYTE*>(JobHeapAlloc(rounded == 0 ? sector : rounded));
  if (buffer == nullptr) return Unread(why, MftRecordFault::kOutOfMemory);
  std::memset(buffer, 0, rounded == 0 ? sector : rounded);
  const ULONGLONG end = start + count;
  RunListCursor cursor(runList, runListLength, 0);
  for (;;) {
    DecodedRun run{};
    const RunStep step = cursor.Next(&run);
    if (step == RunStep::kEnd) {
      if (why != nullptr) *why = MftRecordFault::kNone;
      return buffer;
    }
    if (step == RunStep::kDamaged) {
      JobHeapFree(buffer);
      return Unread(why, MftRecordFault::kAttributeListRunListDamaged);
    }
    if (run.lcn == kVirtualLcn) continue;  // holes stay zero
    // A damaged list can give VCNs, lengths and LCNs up to 2^62 clusters,
    // whose bytes pass 2^64: a run that starts past the bytes asked for is
    // not needed, one that runs past them is cut there, and one that would
    // lie past the 2^64th byte of the volume lies on none.
    if (end == 0 || run.vcn > (end - 1) / cluster) continue;
    const ULONGLONG first = run.vcn * cluster;
    const ULONGLONG last = run.length > (end - first) / cluster ? end : first + run.length * cluster;
    if (last <= start) continue;
    const ULONGLONG from = first > start ? first : start;
    if (run.lcn > (~0ULL - (last - first)) / cluster) {
      JobHeapFree(buffer);
      return Unread(why, MftRecordFault::kAttributeListRunListDamaged);
    }
    if (ReadVolumeBytes(job->volume, run.lcn * cluster + (from - first), buffer + (from - start),
                        last - from, sector) == 0) {
      JobHeapFree(buffer);
      return Unread(why, MftRecordFault::kAttributeListUnreadable);
    }
  }
}
