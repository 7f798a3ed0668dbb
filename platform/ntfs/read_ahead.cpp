/*
 * Checks a read-ahead request, which is an array of QUARN_READ_AHEAD_RANGE records. Each range
 * that starts on the volume is clipped to the volume's end and collected, and the list goes to
 * Volume::ReadAhead in one call.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ntfs/control_codes.h"
#include "win/errors.h"

namespace quarn::ntfs {

DWORD ReadAheadRanges(Volume& volume, uint64_t volume_bytes, const void* in, DWORD in_size) {
  // A partial trailing record makes the whole request invalid; nothing is read ahead.
  if (in == nullptr || in_size == 0 || in_size % sizeof(QUARN_READ_AHEAD_RANGE) != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  const auto* bytes = static_cast<const uint8_t*>(in);
  try {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    ranges.reserve(in_size / sizeof(QUARN_READ_AHEAD_RANGE));
    for (DWORD at = 0; at < in_size; at += sizeof(QUARN_READ_AHEAD_RANGE)) {
      QUARN_READ_AHEAD_RANGE range;
      std::memcpy(&range, bytes + at, sizeof range);
      // Ranges starting at or past the end, or of length zero, are skipped. With a 1000-byte
      // volume, offset 900 and length 500 become 900 with length 100.
      if (range.Offset >= volume_bytes || range.Length == 0) continue;
      ranges.emplace_back(range.Offset, std::min<uint64_t>(range.Length, volume_bytes - range.Offset));
    }
    volume.ReadAhead(ranges);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_SUCCESS;
}

}  // namespace quarn::ntfs
