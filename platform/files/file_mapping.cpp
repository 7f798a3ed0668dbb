// CreateFileMappingW and OpenFileMappingW for mappings backed by the paging
// file. A named mapping is a file under run/named/ (named_object_store.cpp);
// its views are MAP_SHARED maps of that file, so every process of the
// machine sees the same bytes. An unnamed one is an anonymous memory file.

#include "files/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "win/errors.h"
#include "win/mapping.h"

namespace quarn {
namespace {

HANDLE InsertMappingHandle(std::shared_ptr<MappingSection> section, DWORD access) {
  // Several handles can share one section, each with its own FILE_MAP_* access.
  return InsertHandle(std::make_shared<MappingHandle>(std::move(section), access));
}

bool SizeFile(int fd, uint64_t size) {
  // ftruncate sets the length to exactly size, filling with zeros when it grows. Any failure is
  // reported as ERROR_DISK_FULL.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetLastError(ERROR_DISK_FULL);
    return false;
  }
  return true;
}

std::shared_ptr<KernelObject> MakeSection(std::unique_ptr<NamedObjectFile> file) {
  // The size comes from the file itself, so a mapping opened by name takes the size its file
  // already has.
  struct stat status;
  if (fstat(file->fd(), &status) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The descriptor is borrowed from the named file and stays open while the section holds that
  // file.
  int fd = file->fd();
  return std::make_shared<MappingSection>(fd, static_cast<uint64_t>(status.st_size), std::move(file));
}

}  // namespace

MappingSection::~MappingSection() {
  // Only the anonymous descriptor is closed here; a named one belongs to its NamedObjectFile.
  if (!named_) close(fd_);
}

}  // namespace quarn

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                          DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (hFile != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);  // no program maps a file
    return nullptr;
  }
  // SEC_COMMIT is accepted and ignored. Any other extra bit makes protection fail the check below.
  DWORD protection = flProtect & ~SEC_COMMIT;
  // High 1 and low 0 make 4 GiB. A zero size is refused, since there is no file to take a size
  // from.
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  if ((protection != PAGE_READWRITE && protection != PAGE_READONLY) || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A PAGE_READWRITE mapping grants FILE_MAP_ALL_ACCESS. A PAGE_READONLY one grants only read and
  // copy views.
  DWORD access = protection == PAGE_READWRITE ? FILE_MAP_ALL_ACCESS : (FILE_MAP_READ | FILE_MAP_COPY);

  // A null name and an empty name both make an unnamed mapping, which no other call can open.
  if (lpName == nullptr || *lpName == u'\0') {
    // The memfd name is only a label. MFD_CLOEXEC keeps the descriptor out of programs started by
    // exec.
    int fd = memfd_create("quarn-mapping", MFD_CLOEXEC);
    if (fd < 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (!quarn::SizeFile(fd, size)) {
      close(fd);
      return nullptr;
    }
    HANDLE handle =
        quarn::InsertMappingHandle(std::make_shared<quarn::MappingSection>(fd, size, nullptr), access);
    if (handle != nullptr) SetLastError(ERROR_SUCCESS);
    return handle;
  }

  bool existed = false;
  // The lambda applies the requested size through SizeFile, and MakeSection turns the named file
  // into a section.
  std::shared_ptr<quarn::KernelObject> object = quarn::OpenNamedObject(
      {"mapping", lpName, true, [size](int fd) { return quarn::SizeFile(fd, size); }, quarn::MakeSection},
      &existed);
  if (!object) return nullptr;
  HANDLE handle = quarn::InsertMappingHandle(std::static_pointer_cast<quarn::MappingSection>(object), access);
  // An existing name still answers a handle; only the last error tells the caller it was already
  // there.
  if (handle != nullptr) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName) {
  bool existed = false;
  std::shared_ptr<quarn::KernelObject> object = quarn::OpenNamedObject(
      {"mapping", lpName, false, [](int) { return false; }, quarn::MakeSection}, &existed);
  if (!object) return nullptr;
  HANDLE handle =
      quarn::InsertMappingHandle(std::static_pointer_cast<quarn::MappingSection>(object), dwDesiredAccess);
  if (handle != nullptr) SetLastError(ERROR_SUCCESS);
  return handle;
}
