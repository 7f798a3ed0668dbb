#include "volume_read.h"

#include <cstring>

#include "job_heap.h"
#include "mft_reader.h"
#include "engine_io.h"
#include "ntfs_geometry.h"

namespace {

// One aligned read of whole sectors.
bool ReadAligned(HANDLE volume, ULONGLONG offset, BYTE* buffer, DWORD length) {
  return Io().readAt(volume, offset, buffer, length) != FALSE;
}

constexpr ULONGLONG kMaxPiece = 1ULL << 20;  // bytes per read through the bounce buffer
constexpr ULONGLONG kReadAheadPiece = 1ULL << 20;

}  // namespace

// Aligned requests go straight into the caller's buffer; anything else goes
// through a bounce buffer of whole sectors around it.
INT32 ReadVolumeBytes(HANDLE volume, ULONGLONG offset, void* buffer, ULONGLONG length,
                      ULONGLONG sectorSize) {
  if (volume == nullptr || volume == INVALID_HANDLE_VALUE || buffer == nullptr) return 0;
  if (sectorSize == 0 || (sectorSize & (sectorSize - 1)) != 0) return 0;
  BYTE* out = static_cast<BYTE*>(buffer);
  if (offset % sectorSize == 0 && length % sectorSize == 0) {
    while (length != 0) {
      const ULONGLONG piece = length < (1ULL << 30) ? length : (1ULL << 30);
      if (!ReadAligned(volume, offset, out, static_cast<DWORD>(piece))) return 0;
      out += piece;
      offset += piece;
      length -= piece;
    }
    return 1;
  }
  BYTE* bounce = static_cast<BYTE*>(JobHeapAlloc(kMaxPiece + 2 * sectorSize));
  if (bounce == nullptr) return 0;
  INT32 ok = 1;
  while (length != 0 && ok == 1) {
    const ULONGLONG head = offset % sectorSize;
    const ULONGLONG take = length < kMaxPiece ? length : kMaxPiece;
    const ULONGLONG span = (head + take + sectorSize - 1) / sectorSize * sectorSize;
    if (!ReadAligned(volume, offset - head, bounce, static_cast<DWORD>(span))) {
      ok = 0;
      break;
    }
    std::memcpy(out, bounce + head, take);
    out += take;
    offset += take;
    length -= take;
  }
  JobHeapFree(bounce);
  return ok;
}

void AddVolumeReadAhead(VolumeReadAheads* batch, ULONGLONG offset, ULONGLONG length) {
  if (length == 0) return;
  batch->ranges[batch->count++] = QUARN_READ_AHEAD_RANGE{offset, length};
  if (batch->count == kReadAheadBatch) SendVolumeReadAheads(batch);
}

void SendVolumeReadAheads(VolumeReadAheads* batch) {
  const DWORD count = batch->count;
  batch->count = 0;
  if (count == 0 || batch->volume == nullptr || batch->volume == INVALID_HANDLE_VALUE) return;
  DWORD returned = 0;
  Io().control(batch->volume, FSCTL_QUARN_READ_AHEAD, batch->ranges, count * sizeof(QUARN_READ_AHEAD_RANGE),
               nullptr, 0, &returned);
}

void AddMftReadAhead(VolumeReadAheads* batch, ULONGLONG offset, ULONGLONG length) {
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  const ULONGLONG cluster = geometry->bytesPerCluster;
  if (cluster == 0) return;
  const ULONGLONG end = length < ~0ULL - offset ? offset + length : ~0ULL;
  ULONGLONG previous = 0;  // first VCN of the run
  for (const Extent* run = geometry->mftRuns; run != nullptr && offset < end; run = run->next) {
    const ULONGLONG firstVcn = previous;
    if (run->nextVcn <= previous) continue;
    previous = run->nextVcn;
    const ULONGLONG runStart = firstVcn * cluster;
    const ULONGLONG runEnd = run->nextVcn * cluster;
    if (runEnd <= offset || run->lcn == kVirtualLcn) continue;
    const ULONGLONG from = offset > runStart ? offset : runStart;
    const ULONGLONG to = end < runEnd ? end : runEnd;
    for (ULONGLONG at = from; at < to; at += kReadAheadPiece) {
      const ULONGLONG piece = to - at < kReadAheadPiece ? to - at : kReadAheadPiece;
      AddVolumeReadAhead(batch, run->lcn * cluster + (at - runStart), piece);
    }
  }
}

INT32 ReadMftBytes(DefragJob* job, ULONGLONG offset, BYTE* buffer, ULONGLONG length) {
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  const ULONGLONG cluster = geometry->bytesPerCluster;
  if (job == nullptr || cluster == 0) return 0;
  // Only what no real run covers is zeroed: the rest is read over anyway.
  ULONGLONG previous = 0;  // first VCN of the run
  for (const Extent* run = geometry->mftRuns; run != nullptr && length != 0; run = run->next) {
    const ULONGLONG runStart = previous * cluster;
    const ULONGLONG runEnd = run->nextVcn > previous ? run->nextVcn * cluster : runStart;
    const ULONGLONG firstVcn = previous;
    if (run->nextVcn > previous) previous = run->nextVcn;
    if (runEnd <= offset) continue;
    if (offset < runStart) {  // a gap in the run list reads as zeros
      const ULONGLONG skip = runStart - offset < length ? runStart - offset : length;
      std::memset(buffer, 0, skip);
      buffer += skip;
      offset += skip;
      length -= skip;
      if (length == 0) break;
    }
    const ULONGLONG take = runEnd - offset < length ? runEnd - offset : length;
    if (run->lcn != kVirtualLcn) {
      const ULONGLONG position = run->lcn * cluster + (offset - firstVcn * cluster);
      if (ReadVolumeBytes(job->volume, position, buffer, take, geometry->bytesPerSector) == 0) {
        return 0;
      }
    } else {
      std::memset(buffer, 0, take);
    }
    buffer += take;
    offset += take;
    length -= take;
  }
  std::memset(buffer, 0, length);  // past the last run
  return 1;
}
