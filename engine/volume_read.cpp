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

// The end of [offset, offset + length), kept from wrapping past 2^64.
ULONGLONG EndOf(ULONGLONG offset, ULONGLONG length) { return length < ~0ULL - offset ? offset + length : ~0ULL; }

// Where a stretch of the MFT lies in a virtual run: on no cluster.
constexpr ULONGLONG kNoPosition = ~0ULL;

// Calls visit(mftOffset, position, bytes) for each stretch of the MFT's bytes
// [offset, end) that one of the geometry's runs holds, in order; position is
// the stretch's first byte on the volume, kNoPosition in a virtual run.
// What no run holds is not visited. False at the first visit answering false.
template <class Visit>
bool ForEachMftStretch(const NtfsGeometry* geometry, ULONGLONG offset, ULONGLONG end, Visit visit) {
  const ULONGLONG cluster = geometry->bytesPerCluster;
  ULONGLONG previous = 0;  // first VCN of the run
  for (const Extent* run = geometry->mftRuns; run != nullptr && offset < end; run = run->next) {
    const ULONGLONG firstVcn = previous;
    if (run->nextVcn <= previous) continue;
    previous = run->nextVcn;
    const ULONGLONG runStart = firstVcn * cluster;
    const ULONGLONG runEnd = run->nextVcn * cluster;
    if (runEnd <= offset) continue;
    const ULONGLONG from = offset > runStart ? offset : runStart;
    const ULONGLONG to = end < runEnd ? end : runEnd;
    if (from >= to) continue;
    const ULONGLONG position = run->lcn == kVirtualLcn ? kNoPosition : run->lcn * cluster + (from - runStart);
    if (!visit(from, position, to - from)) return false;
    offset = to;
  }
  return true;
}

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
  if (geometry->bytesPerCluster == 0) return;
  ForEachMftStretch(geometry, offset, EndOf(offset, length), [&](ULONGLONG, ULONGLONG position, ULONGLONG bytes) {
    if (position == kNoPosition) return true;
    for (ULONGLONG done = 0; done < bytes; done += kReadAheadPiece) {
      AddVolumeReadAhead(batch, position + done, bytes - done < kReadAheadPiece ? bytes - done : kReadAheadPiece);
    }
    return true;
  });
}

INT32 ReadMftBytes(DefragJob* job, ULONGLONG offset, BYTE* buffer, ULONGLONG length) {
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  if (job == nullptr || geometry->bytesPerCluster == 0) return 0;
  // Only what no real run covers is zeroed: the rest is read over anyway.
  ULONGLONG filled = 0;  // bytes of buffer written so far
  const bool read = ForEachMftStretch(geometry, offset, EndOf(offset, length),
                                      [&](ULONGLONG from, ULONGLONG position, ULONGLONG bytes) {
    BYTE* at = buffer + (from - offset);
    std::memset(buffer + filled, 0, static_cast<size_t>(from - offset - filled));  // a gap in the run list
    filled = from - offset + bytes;
    if (position == kNoPosition) {
      std::memset(at, 0, static_cast<size_t>(bytes));
      return true;
    }
    return ReadVolumeBytes(job->volume, position, at, bytes, geometry->bytesPerSector) != 0;
  });
  if (!read) return 0;
  std::memset(buffer + filled, 0, static_cast<size_t>(length - filled));  // past the last run
  return 1;
}
