// _wfopen: a stream over a file handle of the layer, so that Windows paths on
// every kind of drive of the machine work.

#include <cerrno>
#include <memory>

#include "text/text_stream.h"
#include "win/crt.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/handles.h"

namespace {

// A byte device over an open file handle; it owns the handle.
class HandleDevice : public quarn::ByteDevice {
 public:
  // Takes ownership of the handle; the destructor closes it unless Close already did.
  explicit HandleDevice(HANDLE handle) : handle_(handle) {}
  ~HandleDevice() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  ssize_t Read(char* buffer, size_t size) override {
    DWORD got = 0;
    // ReadFile takes a DWORD count, so one call asks for at most 1 GiB and may answer fewer bytes
    // than the caller asked for.
    const DWORD asked = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, asked, &got, nullptr)) return Fail();
    return static_cast<ssize_t>(got);
  }

  ssize_t Write(const char* buffer, size_t size) override {
    size_t done = 0;
    // Loops because WriteFile may write fewer bytes than asked; a call that writes nothing counts
    // as failure, which also keeps the loop from spinning.
    while (done < size) {
      const size_t left = size - done;
      const DWORD asked = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
      DWORD wrote = 0;
      if (!WriteFile(handle_, buffer + done, asked, &wrote, nullptr) || wrote == 0) return Fail();
      done += wrote;
    }
    return static_cast<ssize_t>(done);
  }

  bool Seek(int64_t offset, int whence, int64_t& position) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER moved;
    // SEEK_SET and SEEK_CUR map to their own methods; every other whence value is taken as
    // FILE_END.
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(handle_, distance, &moved, method)) return false;
    position = moved.QuadPart;
    return true;
  }

  bool Close() override {
    const BOOL closed = CloseHandle(handle_);
    // The handle is marked invalid whether or not CloseHandle succeeded, so the destructor never
    // closes it a second time.
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  // Every device failure reports EIO, whatever the Windows error was.
  static ssize_t Fail() {
    errno = EIO;
    return -1;
  }

  HANDLE handle_;
};

// errno for the last error of a failed open, as the run-time maps it.
int OpenErrno(DWORD error) {
  // Missing files or folders give ENOENT and refused or locked files EACCES; opening "r" on a
  // missing file gives ERROR_FILE_NOT_FOUND and so ENOENT.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EINVAL;
  }
}

}  // namespace

FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
  quarn::StreamMode parsed;
  // A NULL or empty filename and a bad mode fail before any file is touched, all with EINVAL.
  if (filename == nullptr || mode == nullptr || *filename == 0 ||
      !quarn::ParseStreamMode(mode, parsed)) {
    errno = EINVAL;
    return nullptr;
  }
  DWORD access = 0;
  if (parsed.read) access |= GENERIC_READ;
  if (parsed.write) access |= GENERIC_WRITE;
  // "w" gives CREATE_ALWAYS, which creates or empties; "a" gives OPEN_ALWAYS, which keeps the
  // contents; "r" and "r+" give OPEN_EXISTING, so a missing file fails. The handle opens at offset
  // zero, so appending is left to the stream.
  const DWORD disposition = parsed.truncate ? CREATE_ALWAYS : parsed.create ? OPEN_ALWAYS : OPEN_EXISTING;
  // Both share flags are passed, so other openers may still read and write the file.
  HANDLE handle = CreateFileW(filename, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = OpenErrno(GetLastError());
    return nullptr;
  }
  // From here the device owns the handle; if the stream cannot be made, OpenDeviceStream closes
  // the device.
  return quarn::OpenDeviceStream(std::make_unique<HandleDevice>(handle), parsed);
}
