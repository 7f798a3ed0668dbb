// NtDeleteFile, NtQueryAttributesFile, NtQueryInformationFile and
// NtQueryVolumeInformationFile, answered by the code of DeleteFileW,
// GetFileAttributesW and GetDiskFreeSpaceExW and by the file objects' sizes
// (file_core.h).

#include <cstring>

#include "fat/fat_file.h"
#include "files/file_core.h"
#include "nt/files.h"
#include "nt/status.h"
#include "nt/nt_names.h"
#include "nt/nt_status_map.h"
#include "ntfs/ntfs_file.h"
#include "ntfs/volume.h"
#include "win/errors.h"
#include "win/files.h"

namespace {

LARGE_INTEGER Large(const FILETIME& time) {
  LARGE_INTEGER value;
  value.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                         time.dwLowDateTime);
  return value;
}

// What the size classes tell of a volume, from a handle of an NTFS or a FAT
// drive (a file's, a folder's or the volume's own).
struct VolumeGeometry {
  // Overwritten, like every field, whenever GeometryOf succeeds; the defaults are read only
  // through that path.
  char drive_letter = 'C';
  uint32_t bytes_per_sector = 0;
  uint64_t bytes_per_cluster = 0;
  uint64_t total_clusters = 0;
};

// FALSE for a handle of no volume drive (a folder drive's file, an event).
bool GeometryOf(const std::shared_ptr<quarn::KernelObject>& object, VolumeGeometry* geometry) {
  // A handle of an NTFS file, folder or volume takes the geometry from its volume.
  if (auto file = std::dynamic_pointer_cast<quarn::ntfs::NtfsFile>(object)) {
    const quarn::ntfs::Volume& volume = *file->volume();
    *geometry = {file->drive_letter(), volume.bytes_per_sector(), volume.bytes_per_cluster(),
                 volume.total_clusters()};
    return true;
  }
  if (auto file = std::dynamic_pointer_cast<quarn::fat::FatFile>(object)) {
    // FAT geometry is read under the volume's lock, held until the function returns.
    auto lock = file->volume()->Lock();
    const quarn::fat::FatGeometry& fat = file->volume()->geometry();
    *geometry = {file->drive_letter(), fat.bytes_per_sector, fat.bytes_per_cluster,
                 fat.cluster_count};
    return true;
  }
  return false;
}

FILE_BASIC_INFORMATION BasicOf(const quarn::EntryInfo& entry) {
  FILE_BASIC_INFORMATION basic{};
  basic.CreationTime = Large(entry.creation);
  basic.LastAccessTime = Large(entry.last_access);
  basic.LastWriteTime = Large(entry.last_write);
  // ChangeTime reuses the last-write time.
  basic.ChangeTime = basic.LastWriteTime;
  basic.FileAttributes = entry.attributes;
  return basic;
}

// The Win32 path of a file name; the status for any other kind of name.
NTSTATUS FilePathOf(POBJECT_ATTRIBUTES attributes, std::u16string* path) {
  quarn::NtName name;
  NTSTATUS status = quarn::ParseNtName(attributes, &name);
  if (status != STATUS_SUCCESS) return status;
  // Keyboard and registry names are refused; a bare "C:" still passes, as the volume path
  // "\\.\C:".
  if (name.kind != quarn::NtNameKind::file) return STATUS_OBJECT_TYPE_MISMATCH;
  *path = name.win32_path;
  return STATUS_SUCCESS;
}

// All or nothing: a Length even one byte short of the record returns STATUS_INFO_LENGTH_MISMATCH
// without writing the buffer or the status block, unlike Fail.
template <class Record>
NTSTATUS Copy(const Record& record, PVOID out, ULONG length, PIO_STATUS_BLOCK status_block) {
  if (length < sizeof record) return STATUS_INFO_LENGTH_MISMATCH;
  std::memcpy(out, &record, sizeof record);
  status_block->Status = STATUS_SUCCESS;
  status_block->Information = sizeof record;
  return STATUS_SUCCESS;
}

// Used for errors found after the handle was resolved, so the status block reports them too.
NTSTATUS Fail(PIO_STATUS_BLOCK status_block, NTSTATUS status) {
  status_block->Status = status;
  status_block->Information = 0;
  return status;
}

}  // namespace

// No status block here: the status is only returned.
NTSTATUS NtDeleteFile(POBJECT_ATTRIBUTES ObjectAttributes) {
  std::u16string path;
  NTSTATUS status = FilePathOf(ObjectAttributes, &path);
  if (status != STATUS_SUCCESS) return status;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::DeleteFilePath(path.c_str(), &error)) return quarn::StatusFromWin32(error);
  return STATUS_SUCCESS;
}

// Answered from the path alone; no handle is opened.
NTSTATUS NtQueryAttributesFile(POBJECT_ATTRIBUTES ObjectAttributes,
                               PFILE_BASIC_INFORMATION FileInformation) {
  if (FileInformation == nullptr) return STATUS_ACCESS_VIOLATION;
  std::u16string path;
  NTSTATUS status = FilePathOf(ObjectAttributes, &path);
  if (status != STATUS_SUCCESS) return status;
  quarn::EntryInfo entry;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::StatFilePath(path.c_str(), &entry, &error)) return quarn::StatusFromWin32(error);
  *FileInformation = BasicOf(entry);
  return STATUS_SUCCESS;
}

// Only FileObject handles are served; basic, tag, standard and position information are the
// classes answered.
NTSTATUS NtQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock,
                                PVOID FileInformation, ULONG Length,
                                FILE_INFORMATION_CLASS FileInformationClass) {
  if (IoStatusBlock == nullptr || FileInformation == nullptr) return STATUS_ACCESS_VIOLATION;
  std::shared_ptr<quarn::FileObject> file = quarn::LookupHandleAs<quarn::FileObject>(FileHandle);
  if (!file) {
    return quarn::LookupHandle(FileHandle) ? STATUS_OBJECT_TYPE_MISMATCH : STATUS_INVALID_HANDLE;
  }
  DWORD error = ERROR_SUCCESS;
  switch (FileInformationClass) {
    case FileBasicInformation:
    case FileAttributeTagInformation: {
      quarn::EntryInfo entry;
      // Basic and tag information stat the file again by its path rather than reading the open
      // handle.
      if (!quarn::StatFilePath(file->path().c_str(), &entry, &error))
        return Fail(IoStatusBlock, quarn::StatusFromWin32(error));
      if (FileInformationClass == FileBasicInformation)
        return Copy(BasicOf(entry), FileInformation, Length, IoStatusBlock);
      // The reparse tag is always 0.
      FILE_ATTRIBUTE_TAG_INFORMATION tag{entry.attributes, 0};
      return Copy(tag, FileInformation, Length, IoStatusBlock);
    }
    case FileStandardInformation: {
      FILE_STANDARD_INFORMATION standard{};
      uint64_t size = 0;
      // Folders report size 0 without asking GetSize; only files can fail here.
      if (!file->is_directory() && !file->GetSize(&size, &error))
        return Fail(IoStatusBlock, quarn::StatusFromWin32(error));
      standard.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
      standard.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
      // Links are fixed at 1 and AllocationSize equals EndOfFile, as no other figures are at hand.
      standard.NumberOfLinks = 1;
      standard.Directory = file->is_directory() ? TRUE : FALSE;
      return Copy(standard, FileInformation, Length, IoStatusBlock);
    }
    case FilePositionInformation: {
      FILE_POSITION_INFORMATION position{};
      // The handle's own file pointer.
      position.CurrentByteOffset.QuadPart = static_cast<LONGLONG>(file->position());
      return Copy(position, FileInformation, Length, IoStatusBlock);
    }
    default:
      return Fail(IoStatusBlock, STATUS_INVALID_PARAMETER);
  }
}

NTSTATUS NtQueryVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock,
                                      PVOID FsInformation, ULONG Length,
                                      FS_INFORMATION_CLASS FsInformationClass) {
  if (IoStatusBlock == nullptr || FsInformation == nullptr) return STATUS_ACCESS_VIOLATION;
  // Any kernel object is accepted at first; GeometryOf decides whether it belongs to a volume.
  std::shared_ptr<quarn::KernelObject> object = quarn::LookupHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  VolumeGeometry geometry;
  if (!GeometryOf(object, &geometry)) return Fail(IoStatusBlock, STATUS_INVALID_DEVICE_REQUEST);
  // The root of the drive, for example "D:\" with its terminating null, is what
  // GetDiskFreeSpaceExW is asked about.
  const WCHAR root[] = {static_cast<WCHAR>(geometry.drive_letter), u':', u'\\', 0};
  ULARGE_INTEGER free_bytes{}, total_bytes{}, total_free{};
  if (!GetDiskFreeSpaceExW(root, &free_bytes, &total_bytes, &total_free))
    return Fail(IoStatusBlock, quarn::StatusFromWin32(GetLastError()));
  const uint64_t cluster = geometry.bytes_per_cluster;
  const uint32_t sector = geometry.bytes_per_sector;
  const LONGLONG total = static_cast<LONGLONG>(geometry.total_clusters);
  // Free bytes rounded down to whole clusters: 10,000 free bytes with 4,096-byte clusters give 2.
  const LONGLONG available = static_cast<LONGLONG>(total_free.QuadPart / cluster);
  switch (FsInformationClass) {
    case FileFsSizeInformation: {
      FILE_FS_SIZE_INFORMATION size{};
      size.TotalAllocationUnits.QuadPart = total;
      size.AvailableAllocationUnits.QuadPart = available;
      // For example 4,096-byte clusters of 512-byte sectors give 8.
      size.SectorsPerAllocationUnit = static_cast<ULONG>(cluster / sector);
      size.BytesPerSector = sector;
      return Copy(size, FsInformation, Length, IoStatusBlock);
    }
    case FileFsFullSizeInformation: {
      FILE_FS_FULL_SIZE_INFORMATION size{};
      size.TotalAllocationUnits.QuadPart = total;
      size.CallerAvailableAllocationUnits.QuadPart = available;
      // Both available counts come from total_free, the disk's whole free space, not from
      // free_bytes.
      size.ActualAvailableAllocationUnits.QuadPart = available;
      size.SectorsPerAllocationUnit = static_cast<ULONG>(cluster / sector);
      size.BytesPerSector = sector;
      return Copy(size, FsInformation, Length, IoStatusBlock);
    }
    default:
      // Every other class is refused, with the status block filled.
      return Fail(IoStatusBlock, STATUS_INVALID_PARAMETER);
  }
}
