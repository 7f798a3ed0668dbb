#include "ntfs/volume_mark.h"

#include <time.h>

#include <vector>

#include "device/journal.h"

namespace quarn::ntfs {

namespace {

// 100 ns units from 1601 to 1970.
constexpr uint64_t kUnixEpochInNtfsTime = 116444736000000000ULL;

}  // namespace

void StampVolumeRecord(ntfs_volume* vol) {
  if (vol->vol_ni == nullptr) return;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t time = kUnixEpochInNtfsTime + static_cast<uint64_t>(now.tv_sec) * 10000000ULL +
                        static_cast<uint64_t>(now.tv_nsec) / 100;
  vol->vol_ni->last_mft_change_time = cpu_to_sle64(static_cast<int64_t>(time));
}

bool ReadVolumeMark(ImageDevice& device, ntfs_volume* vol, uint32_t* mark) {
  // The first records of the MFT lie in its first run, where the boot
  // sector says it starts; they never move.
  const uint64_t offset = static_cast<uint64_t>(vol->mft_lcn) * vol->cluster_size +
                          static_cast<uint64_t>(FILE_Volume) * vol->mft_record_size;
  std::vector<uint8_t> record(vol->mft_record_size);
  if (!device.ReadAt(offset, record.data(), record.size())) return false;
  *mark = Crc32(record.data(), record.size());
  if (*mark == 0) *mark = 1;  // 0 stands for no mark
  return true;
}

}  // namespace quarn::ntfs
