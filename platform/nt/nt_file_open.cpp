// NtCreateFile: the native names and options turned into the
// open the Win32 CreateFileW makes (file_core.h), or a keyboard device.

#include "files/file_core.h"
#include "nt/keyboard_device.h"
#include "nt/files.h"
#include "nt/status.h"
#include "nt/nt_names.h"
#include "nt/nt_status_map.h"
#include "win/errors.h"
#include "win/files.h"

namespace {

// Any CreateOptions bit outside this set is rejected as an invalid parameter; being listed does
// not mean an option is acted on, as only the directory, non-directory, no-buffering,
// write-through and delete-on-close bits are examined below.
constexpr ULONG kKnownOptions = FILE_DIRECTORY_FILE | FILE_WRITE_THROUGH | FILE_SEQUENTIAL_ONLY |
                                FILE_NO_INTERMEDIATE_BUFFERING | FILE_SYNCHRONOUS_IO_ALERT |
                                FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE |
                                FILE_RANDOM_ACCESS | FILE_DELETE_ON_CLOSE |
                                FILE_OPEN_FOR_BACKUP_INTENT;

// The Win32 disposition of a native one; 0 for an unknown value.
DWORD Win32Disposition(ULONG disposition) {
  // FILE_SUPERSEDE and FILE_OVERWRITE_IF both become CREATE_ALWAYS; OpenOutcome tells them apart
  // afterwards from the native value.
  switch (disposition) {
    case FILE_SUPERSEDE: return CREATE_ALWAYS;
    case FILE_OPEN: return OPEN_EXISTING;
    case FILE_CREATE: return CREATE_NEW;
    case FILE_OPEN_IF: return OPEN_ALWAYS;
    case FILE_OVERWRITE: return TRUNCATE_EXISTING;
    case FILE_OVERWRITE_IF: return CREATE_ALWAYS;
    default: return 0;
  }
}

// What IoStatusBlock->Information reports for an open that succeeded.
ULONG_PTR OpenOutcome(ULONG disposition, bool existed) {
  // A file that did not exist is always reported created: FILE_OPEN_IF on a missing file gives
  // FILE_CREATED, on an existing one FILE_OPENED.
  if (!existed) return FILE_CREATED;
  switch (disposition) {
    case FILE_SUPERSEDE: return FILE_SUPERSEDED;
    case FILE_OVERWRITE:
    case FILE_OVERWRITE_IF: return FILE_OVERWRITTEN;
    default: return FILE_OPENED;
  }
}

// Writes the status block when one is given and returns the status, so callers can return its
// result directly.
NTSTATUS Answer(PIO_STATUS_BLOCK status_block, NTSTATUS status, ULONG_PTR information) {
  if (status_block != nullptr) {
    status_block->Status = status;
    status_block->Information = information;
  }
  return status;
}

NTSTATUS OpenKeyboard(int number, PHANDLE handle, PIO_STATUS_BLOCK status_block, ULONG disposition) {
  // Keyboards can only be opened as existing devices; any other disposition is refused.
  if (disposition != FILE_OPEN) return Answer(status_block, STATUS_ACCESS_DENIED, 0);
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<quarn::KernelObject> device = quarn::OpenKeyboardDevice(number, &error);
  if (!device) {
    // A keyboard the machine lacks becomes STATUS_OBJECT_NAME_NOT_FOUND; other open errors go
    // through the usual Win32 mapping.
    return Answer(status_block, error == ERROR_FILE_NOT_FOUND ? STATUS_OBJECT_NAME_NOT_FOUND
                                                              : quarn::StatusFromWin32(error),
                  0);
  }
  *handle = quarn::InsertHandle(std::move(device));
  // A null handle from the table is reported as out of memory, and the device is released with its
  // last reference.
  if (*handle == nullptr) return Answer(status_block, STATUS_NO_MEMORY, 0);
  return Answer(status_block, STATUS_SUCCESS, FILE_OPENED);
}

}  // namespace

NTSTATUS NtCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess,
                      POBJECT_ATTRIBUTES ObjectAttributes, PIO_STATUS_BLOCK IoStatusBlock,
                      PLARGE_INTEGER, ULONG FileAttributes, ULONG ShareAccess,
                      ULONG CreateDisposition, ULONG CreateOptions, PVOID, ULONG) {
  // The handle is cleared first so that every failure below leaves it null.
  if (FileHandle == nullptr || IoStatusBlock == nullptr) return STATUS_ACCESS_VIOLATION;
  *FileHandle = nullptr;
  quarn::NtName name;
  NTSTATUS parsed = quarn::ParseNtName(ObjectAttributes, &name);
  // Registry names parse correctly but are not files.
  if (parsed == STATUS_SUCCESS && name.kind == quarn::NtNameKind::registry)
    parsed = STATUS_OBJECT_TYPE_MISMATCH;
  if (parsed != STATUS_SUCCESS) return Answer(IoStatusBlock, parsed, 0);
  const DWORD disposition = Win32Disposition(CreateDisposition);
  // Refused here: an unknown disposition, option bits outside kKnownOptions, share bits beyond the
  // three FILE_SHARE_* ones, or asking for both a folder and a non-folder.
  if (disposition == 0 || (CreateOptions & ~kKnownOptions) != 0 ||
      (ShareAccess & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) != 0 ||
      (CreateOptions & (FILE_DIRECTORY_FILE | FILE_NON_DIRECTORY_FILE)) ==
          (FILE_DIRECTORY_FILE | FILE_NON_DIRECTORY_FILE))
    return Answer(IoStatusBlock, STATUS_INVALID_PARAMETER, 0);
  // Keyboard opens skip the checks and flags below; only the disposition counts for them.
  if (name.kind == quarn::NtNameKind::keyboard)
    return OpenKeyboard(name.keyboard, FileHandle, IoStatusBlock, CreateDisposition);
  // No caller needs these, and none may be led to think they were honoured.
  if (CreateOptions & FILE_DELETE_ON_CLOSE) return Answer(IoStatusBlock, STATUS_NOT_SUPPORTED, 0);
  const bool directory_wanted = (CreateOptions & FILE_DIRECTORY_FILE) != 0;
  // Even FILE_OPEN_IF on a folder that exists is refused; asking for a folder needs FILE_OPEN.
  if (directory_wanted && CreateDisposition != FILE_OPEN)
    return Answer(IoStatusBlock, STATUS_NOT_SUPPORTED, 0);  // folders are not created here

  // Folders open whatever the options say; the native checks come after.
  DWORD flags = (FileAttributes & 0xFFFFu) | FILE_FLAG_BACKUP_SEMANTICS;
  // Only the low 16 bits of FileAttributes are kept, so no FILE_FLAG_* bit can come from them;
  // those flags come only from CreateOptions.
  if (CreateOptions & FILE_NO_INTERMEDIATE_BUFFERING) flags |= FILE_FLAG_NO_BUFFERING;
  if (CreateOptions & FILE_WRITE_THROUGH) flags |= FILE_FLAG_WRITE_THROUGH;
  bool existed = false;
  DWORD error = ERROR_SUCCESS;
  // ShareAccess is passed on unchanged, as it holds only the FILE_SHARE_* bits checked above.
  std::shared_ptr<quarn::KernelObject> object = quarn::OpenFilePath(
      name.win32_path.c_str(), quarn::MapFileAccess(DesiredAccess), ShareAccess, disposition,
      flags, &existed, &error);
  if (!object) return Answer(IoStatusBlock, quarn::StatusFromWin32(error), 0);
  // An object that is not a FileObject counts as no folder.
  auto* file = dynamic_cast<quarn::FileObject*>(object.get());
  const bool is_directory = file != nullptr && file->is_directory();
  // A rejected object is released when object goes out of scope, so no handle is made.
  if (directory_wanted && !is_directory) return Answer(IoStatusBlock, STATUS_NOT_A_DIRECTORY, 0);
  if ((CreateOptions & FILE_NON_DIRECTORY_FILE) && is_directory)
    return Answer(IoStatusBlock, STATUS_FILE_IS_A_DIRECTORY, 0);
  *FileHandle = quarn::InsertHandle(std::move(object));
  if (*FileHandle == nullptr) return Answer(IoStatusBlock, STATUS_NO_MEMORY, 0);
  // Information tells created, opened, overwritten or superseded.
  return Answer(IoStatusBlock, STATUS_SUCCESS, OpenOutcome(CreateDisposition, existed));
}
