// NtReadFile and NtFsControlFile: the byte operations and
// control codes of the Win32 calls (file_core.h) with native statuses, and
// the asynchronous reads of the keyboards.

#include "sync/event_object.h"
#include "files/file_core.h"
#include "nt/keyboard_device.h"
#include "nt/files.h"
#include "nt/status.h"
#include "nt/nt_status_map.h"
#include "win/errors.h"

namespace {

// The byte offsets that mean "where the handle stands" and "at the end".
constexpr uint64_t kUseFilePointer = 0xFFFFFFFFFFFFFFFEull;

// Fills the status block and signals the named event on success and failure alike, and returns the
// same status it stored.
NTSTATUS Finish(PIO_STATUS_BLOCK status_block, const std::shared_ptr<quarn::EventObject>& event,
                NTSTATUS status, ULONG_PTR information) {
  status_block->Status = status;
  status_block->Information = information;
  if (event) event->Set(true);
  return status;
}

// The event a request names, or nullptr for none; false when the handle is
// not an event's.
bool LookupEvent(HANDLE handle, std::shared_ptr<quarn::EventObject>* event) {
  // A null handle means no event: event stays null and the lookup still succeeds.
  if (handle == nullptr) return true;
  *event = quarn::LookupHandleAs<quarn::EventObject>(handle);
  return *event != nullptr;
}

}  // namespace

// Keyboard reads are queued and may stay pending; every other read is done before returning.
// Failures found before Finish leave the status block and event untouched.
NTSTATUS NtReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID,
                    PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length,
                    PLARGE_INTEGER ByteOffset, PULONG) {
  if (IoStatusBlock == nullptr) return STATUS_ACCESS_VIOLATION;
  if (ApcRoutine != nullptr) return STATUS_NOT_SUPPORTED;
  std::shared_ptr<quarn::EventObject> event;
  if (!LookupEvent(Event, &event)) return STATUS_INVALID_HANDLE;
  std::shared_ptr<quarn::KernelObject> object = quarn::LookupHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  // The keyboard test comes first, since a keyboard is not a FileObject and would otherwise be
  // refused as a type mismatch.
  if (auto keyboard = quarn::AsKeyboardDevice(object))
    return quarn::QueueKeyboardRead(keyboard, event, IoStatusBlock, Buffer, Length);
  auto file = std::dynamic_pointer_cast<quarn::FileObject>(object);
  if (!file) return STATUS_OBJECT_TYPE_MISMATCH;
  uint64_t offset = 0;
  // A null ByteOffset or kUseFilePointer reads at the handle's own position (a null offset pointer
  // is passed down); any other value is an absolute offset.
  const bool at_offset =
      ByteOffset != nullptr && static_cast<uint64_t>(ByteOffset->QuadPart) != kUseFilePointer;
  if (at_offset) {
    // A negative offset such as -1 is refused before it could turn into a huge unsigned one.
    if (ByteOffset->QuadPart < 0) return STATUS_INVALID_PARAMETER;
    offset = static_cast<uint64_t>(ByteOffset->QuadPart);
  }
  DWORD done = 0;
  const DWORD error =
      quarn::ReadFileObject(*file, at_offset ? &offset : nullptr, Buffer, Length, &done);
  if (error != ERROR_SUCCESS) return Finish(IoStatusBlock, event, quarn::StatusFromWin32(error), 0);
  // No bytes for a nonzero Length is end of file; a read of Length 0 succeeds with Information 0.
  if (done == 0 && Length != 0) return Finish(IoStatusBlock, event, STATUS_END_OF_FILE, 0);
  return Finish(IoStatusBlock, event, STATUS_SUCCESS, done);
}

// Control codes are carried out at once by ControlHandle; Information reports the output bytes it
// returned.
NTSTATUS NtFsControlFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID,
                         PIO_STATUS_BLOCK IoStatusBlock, ULONG FsControlCode, PVOID InputBuffer,
                         ULONG InputBufferLength, PVOID OutputBuffer, ULONG OutputBufferLength) {
  if (IoStatusBlock == nullptr) return STATUS_ACCESS_VIOLATION;
  if (ApcRoutine != nullptr) return STATUS_NOT_SUPPORTED;
  std::shared_ptr<quarn::EventObject> event;
  if (!LookupEvent(Event, &event)) return STATUS_INVALID_HANDLE;
  DWORD returned = 0;
  const DWORD error = quarn::ControlHandle(FileHandle, FsControlCode, InputBuffer,
                                           InputBufferLength, OutputBuffer, OutputBufferLength,
                                           &returned);
  // ControlHandle said invalid handle yet the handle exists, so its object simply takes no control
  // codes; that is answered as STATUS_INVALID_DEVICE_REQUEST rather than a bad handle.
  if (error == ERROR_INVALID_HANDLE && quarn::LookupHandle(FileHandle))
    return Finish(IoStatusBlock, event, STATUS_INVALID_DEVICE_REQUEST, 0);
  return Finish(IoStatusBlock, event, quarn::StatusFromWin32(error), returned);
}
