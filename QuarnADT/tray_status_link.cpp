/*
 * Holds the tray program's side of the status record that the service shares. TryOpen is meant to
 * be called again and again, and each call only opens what earlier calls did not get, so a partial
 * open picks up where it stopped. After the view is mapped, Lock and Unlock surround reads and
 * writes of the record. Close releases the view and both handles, and the destructor calls it too.
 */
#include "tray_status_link.h"

#include "kernel_object_names.h"

TrayStatusLink::~TrayStatusLink() { Close(); }

TrayStatusLink::OpenStep TrayStatusLink::TryOpen() {
  if (record_ != nullptr) return OpenStep::kOpen;
  if (mapping_ == nullptr) {
    mapping_ = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kStatusMappingName);
    if (mapping_ == nullptr) return OpenStep::kNoMapping;
  }
  if (mutex_ == nullptr) {
    mutex_ = OpenMutexW(SYNCHRONIZE, FALSE, kStatusMutexName);
    if (mutex_ == nullptr) return OpenStep::kNoMutex;
  }
  DWORD wait = WaitForSingleObject(mutex_, INFINITE);
  // An abandoned mutex still belongs to this thread, so it counts as taken. On any other result
  // the mapping and mutex stay held for the next try.
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return OpenStep::kViewFailed;
  record_ = static_cast<AutoDefragStatus*>(
      MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(AutoDefragStatus)));
  // The mutex is released whether or not the view could be mapped.
  ReleaseMutex(mutex_);
  return record_ != nullptr ? OpenStep::kOpen : OpenStep::kViewFailed;
}

bool TrayStatusLink::Lock(DWORD milliseconds) {
  if (record_ == nullptr) return false;
  DWORD wait = WaitForSingleObject(mutex_, milliseconds);
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void TrayStatusLink::Unlock() {
  if (mutex_ != nullptr) ReleaseMutex(mutex_);
}

void TrayStatusLink::Close() {
  if (record_ != nullptr) UnmapViewOfFile(record_);
  record_ = nullptr;
  if (mapping_ != nullptr) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
}
