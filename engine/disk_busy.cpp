#include "disk_busy.h"
#include "engine_io.h"

namespace {

constexpr DWORD kBusyPollMilliseconds = 100;

}  // namespace

INT32 IsDiskBusy(DefragJob* job) {
  if (job == nullptr || job->volume == nullptr || job->volume == INVALID_HANDLE_VALUE) return 0;
  STORAGE_DEVICE_NUMBER device{};
  DWORD returned = 0;
  if (!Io().control(job->volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &device, sizeof(device),
                    &returned)) {
    return 0;
  }
  WCHAR name[64];
  swprintf(name, 64, u"\\\\.\\PhysicalDrive%d", static_cast<int>(device.DeviceNumber));
  HANDLE disk = Io().open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
  if (disk == nullptr) return 0;
  DISK_PERFORMANCE performance{};
  const BOOL ok =
      Io().control(disk, IOCTL_DISK_PERFORMANCE, nullptr, 0, &performance, sizeof(performance), &returned);
  Io().close(disk);
  if (!ok) return 0;
  return performance.QueueDepth != 0 ? 1 : 0;
}

// The stop flag ends the wait too: a host that stops a run on a disk that
// stays busy must not wait for the disk to fall idle.
void WaitWhileDiskBusy(DefragJob* job) {
  if (job == nullptr || job->lowPriority != 1) return;
  while (job->stop.load() == 0 && IsDiskBusy(job) == 1) Sleep(kBusyPollMilliseconds);
}
