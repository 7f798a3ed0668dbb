// DeviceIoControl (and NtFsControlFile through ControlHandle): dispatches a
// control code on the kind of object behind the handle: a volume, file,
// stream or directory of an NTFS drive (ntfs/ntfs_file.h), a volume, file or
// folder of a FAT drive (fat/fat_file.h), or a physical drive.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "fat/fat_controls.h"
#include "fat/fat_file.h"
#include "files/file_core.h"
#include "files/file_object.h"
#include "sync/kernel_object.h"
#include "quarn/machine_config.h"
#include "ntfs/control_codes.h"
#include "ntfs/move.h"
#include "ntfs/ntfs_file.h"
#include "win/errors.h"
#include "win/ioctl.h"

namespace {

using quarn::ntfs::NtfsFile;
using quarn::ntfs::PhysicalDriveFile;

BOOL Answer(DWORD code, DWORD returned, LPDWORD lpBytesReturned) {
  if (lpBytesReturned != nullptr) *lpBytesReturned = returned;
  SetLastError(code);
  return code == ERROR_SUCCESS ? TRUE : FALSE;
}

// Requests the block device has in flight (reads + writes), from sysfs; 0
// for an image file or when the count cannot be read.
DWORD InFlight(const std::string& device_path) {
  struct stat st {};
  if (stat(device_path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return 0;
  std::ifstream in("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                   std::to_string(minor(st.st_rdev)) + "/inflight");
  unsigned long reads = 0, writes = 0;
  if (!(in >> reads >> writes)) return 0;
  return static_cast<DWORD>(reads + writes);
}

// The queue depth a drive reports: the machine's fixed value when it gives
// one, else what the block device has in flight.
DWORD QueueDepth(char drive_letter, const std::string& device_path) {
  std::shared_ptr<const quarn::MachineConfig> machine;
  if (quarn::MachineIfPresent(&machine) && machine) {
    if (const quarn::MachineDrive* drive = machine->FindDrive(drive_letter)) {
      if (drive->queue_depth != 0) return drive->queue_depth;
    }
  }
  return InFlight(device_path);
}

DWORD DeviceNumber(DWORD drive_number, DWORD partition, LPVOID out, DWORD out_size,
                   DWORD* returned) {
  if (out == nullptr || out_size < sizeof(STORAGE_DEVICE_NUMBER)) return ERROR_INSUFFICIENT_BUFFER;
  STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, drive_number, partition};
  std::memcpy(out, &number, sizeof number);
  *returned = sizeof number;
  return ERROR_SUCCESS;
}

DWORD DiskPerformance(DWORD queue_depth, DWORD drive_number, LPVOID out, DWORD out_size,
                      DWORD* returned) {
  if (out == nullptr || out_size < sizeof(DISK_PERFORMANCE)) return ERROR_INSUFFICIENT_BUFFER;
  DISK_PERFORMANCE performance{};
  performance.QueueDepth = queue_depth;
  performance.StorageDeviceNumber = drive_number;
  const char16_t name[] = u"PhysDisk";
  std::memcpy(performance.StorageManagerName, name, sizeof performance.StorageManagerName);
  std::memcpy(out, &performance, sizeof performance);
  *returned = sizeof performance;
  return ERROR_SUCCESS;
}

// The disk queries on a volume handle of either file system.
template <class File>
DWORD OnVolumeDisk(File& file, DWORD code, LPVOID out, DWORD out_size, DWORD* returned) {
  if (!file.is_volume()) return ERROR_INVALID_FUNCTION;
  if (code == IOCTL_STORAGE_GET_DEVICE_NUMBER) {
    return DeviceNumber(file.physical_drive_number(), 1, out, out_size, returned);
  }
  return DiskPerformance(QueueDepth(file.drive_letter(), file.volume()->device_path()),
                         file.physical_drive_number(), out, out_size, returned);
}

// The request of FSCTL_MOVE_FILE on a volume handle of either file system:
// its file handle must name a file or directory of the same volume.
// ERROR_SUCCESS with *request and *file, else the code to answer.
template <class File>
DWORD ReadMoveRequest(File& volume_handle, LPVOID in, DWORD in_size, MOVE_FILE_DATA* request,
                      std::shared_ptr<File>* file) {
  if (!volume_handle.is_volume()) return ERROR_INVALID_PARAMETER;
  if (in == nullptr || in_size < sizeof(MOVE_FILE_DATA)) return ERROR_INVALID_PARAMETER;
  std::memcpy(request, in, sizeof *request);
  *file = quarn::LookupHandleAs<File>(request->FileHandle);
  if (!*file) return ERROR_INVALID_HANDLE;
  if ((*file)->is_volume() || (*file)->volume() != volume_handle.volume()) {
    return ERROR_INVALID_PARAMETER;
  }
  return ERROR_SUCCESS;
}

// FSCTL_MOVE_FILE on an NTFS volume handle: the file handle in the request
// must name a stream or directory of the same volume.
DWORD MoveFile(NtfsFile& volume_handle, LPVOID in, DWORD in_size) {
  MOVE_FILE_DATA request;
  std::shared_ptr<NtfsFile> file;
  if (DWORD refused = ReadMoveRequest(volume_handle, in, in_size, &request, &file)) return refused;
  if (!file->inode()) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<quarn::ntfs::Attribute> stream = file->attribute();
  if (!stream) return ERROR_INVALID_PARAMETER;  // an index still all resident
  return quarn::ntfs::MoveClusters(*file->volume(), *file->inode(), *stream,
                                   request.StartingVcn.QuadPart, request.StartingLcn.QuadPart,
                                   request.ClusterCount, volume_handle.drive_letter());
}

// FSCTL_QUARN_READ_AHEAD on an NTFS handle: the volume's only.
DWORD ReadAhead(NtfsFile& file, LPVOID in, DWORD in_size) {
  if (!file.is_volume()) return ERROR_INVALID_PARAMETER;
  uint64_t volume_bytes = 0;
  DWORD error = ERROR_SUCCESS;
  if (!file.GetSize(&volume_bytes, &error)) return error;
  return quarn::ntfs::ReadAheadRanges(*file.volume(), volume_bytes, in, in_size);
}

DWORD OnNtfsFile(NtfsFile& file, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                 DWORD* returned) {
  switch (code) {
    case FSCTL_GET_VOLUME_BITMAP:
      if (!file.is_volume()) return ERROR_INVALID_PARAMETER;
      return quarn::ntfs::QueryVolumeBitmap(*file.volume(), in, in_size, out, out_size, returned);
    case FSCTL_GET_RETRIEVAL_POINTERS:
      if (file.is_volume()) return ERROR_INVALID_PARAMETER;
      return quarn::ntfs::QueryRetrievalPointers(*file.volume(), file.attribute().get(), in,
                                                 in_size, out, out_size, returned);
    case FSCTL_MOVE_FILE:
      return MoveFile(file, in, in_size);
    case FSCTL_GET_NTFS_VOLUME_DATA:
      return quarn::ntfs::QueryNtfsVolumeData(*file.volume(), out, out_size, returned);
    case FSCTL_QUARN_READ_AHEAD:
      return ReadAhead(file, in, in_size);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
    case IOCTL_DISK_PERFORMANCE:
      return OnVolumeDisk(file, code, out, out_size, returned);
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// FSCTL_MOVE_FILE on a FAT volume handle: the file handle in the request
// must name a file or folder of the same volume.
DWORD MoveFatFile(quarn::fat::FatFile& volume_handle, LPVOID in, DWORD in_size) {
  MOVE_FILE_DATA request;
  std::shared_ptr<quarn::fat::FatFile> file;
  if (DWORD refused = ReadMoveRequest(volume_handle, in, in_size, &request, &file)) return refused;
  return quarn::fat::MoveFatClusters(*file, request.StartingVcn.QuadPart,
                                     request.StartingLcn.QuadPart, request.ClusterCount);
}

// The control codes on a FAT drive's handles; the NTFS volume-data query
// fails as the FAT file system fails a code it does not know.
DWORD OnFatFile(quarn::fat::FatFile& file, DWORD code, LPVOID in, DWORD in_size, LPVOID out,
                DWORD out_size, DWORD* returned) {
  switch (code) {
    case FSCTL_GET_VOLUME_BITMAP:
      if (!file.is_volume()) return ERROR_INVALID_PARAMETER;
      return quarn::fat::QueryFatVolumeBitmap(*file.volume(), in, in_size, out, out_size, returned);
    case FSCTL_GET_RETRIEVAL_POINTERS:
      if (file.is_volume()) return ERROR_INVALID_PARAMETER;
      return quarn::fat::QueryFatRetrievalPointers(file, in, in_size, out, out_size, returned);
    case FSCTL_MOVE_FILE:
      return MoveFatFile(file, in, in_size);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
    case IOCTL_DISK_PERFORMANCE:
      return OnVolumeDisk(file, code, out, out_size, returned);
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

DWORD OnPhysicalDrive(PhysicalDriveFile& drive, DWORD code, LPVOID out, DWORD out_size,
                      DWORD* returned) {
  switch (code) {
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      return DeviceNumber(drive.drive_number(), 0, out, out_size, returned);
    case IOCTL_DISK_PERFORMANCE:
      return DiskPerformance(QueueDepth(drive.drive_letter(), drive.device_path()),
                             drive.drive_number(), out, out_size, returned);
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

}  // namespace

namespace quarn {

DWORD ControlHandle(HANDLE handle, DWORD code, LPVOID in, DWORD in_size, LPVOID out,
                    DWORD out_size, DWORD* returned) {
  *returned = 0;
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object) return ERROR_INVALID_HANDLE;
  if (auto file = std::dynamic_pointer_cast<NtfsFile>(object))
    return OnNtfsFile(*file, code, in, in_size, out, out_size, returned);
  if (auto file = std::dynamic_pointer_cast<quarn::fat::FatFile>(object))
    return OnFatFile(*file, code, in, in_size, out, out_size, returned);
  if (auto drive = std::dynamic_pointer_cast<PhysicalDriveFile>(object))
    return OnPhysicalDrive(*drive, code, out, out_size, returned);
  if (std::dynamic_pointer_cast<FileObject>(object))
    return ERROR_INVALID_FUNCTION;  // a file of a Linux folder drive: no volume control
  return ERROR_INVALID_HANDLE;
}

}  // namespace quarn

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped) {
  if (lpOverlapped != nullptr) return Answer(ERROR_INVALID_PARAMETER, 0, lpBytesReturned);
  DWORD returned = 0;
  const DWORD code = quarn::ControlHandle(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize,
                                          lpOutBuffer, nOutBufferSize, &returned);
  return Answer(code, returned, lpBytesReturned);
}
