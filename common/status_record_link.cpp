/*
 * Opens the service's status mapping, its mutex and a view in stages, keeping whatever succeeded
 * between attempts. Lock and Unlock then guard reads and writes of the mapped record with the same
 * mutex.
 */
#include "status_record_link.h"

#include "kernel_object_names.h"

StatusRecordLink::~StatusRecordLink() { Close(); }

StatusRecordLink::OpenStep StatusRecordLink::TryOpen() {
  if (record_ != nullptr) return OpenStep::kOpen;
  // Handles from earlier calls are kept, so a later call resumes at the first one still missing.
  if (mapping_ == nullptr) {
    mapping_ = OpenFileMappingW(access_, FALSE, kStatusMappingName);
    if (mapping_ == nullptr) return OpenStep::kNoMapping;
  }
  if (mutex_ == nullptr) {
    mutex_ = OpenMutexW(SYNCHRONIZE, FALSE, kStatusMutexName);
    if (mutex_ == nullptr) return OpenStep::kNoMutex;
  }
  // The view is mapped only while the mutex is held. A failed wait returns with the mapping and
  // mutex still held for the next try.
  DWORD wait = WaitForSingleObject(mutex_, INFINITE);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return OpenStep::kViewFailed;
  record_ = static_cast<AutoDefragStatus*>(
      MapViewOfFile(mapping_, access_, 0, 0, sizeof(AutoDefragStatus)));
  ReleaseMutex(mutex_);
  return record_ != nullptr ? OpenStep::kOpen : OpenStep::kViewFailed;
}

bool StatusRecordLink::Lock(DWORD milliseconds) {
  if (record_ == nullptr) return false;
  DWORD wait = WaitForSingleObject(mutex_, milliseconds);
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void StatusRecordLink::Unlock() {
  if (mutex_ != nullptr) ReleaseMutex(mutex_);
}

void StatusRecordLink::Close() {
  if (record_ != nullptr) UnmapViewOfFile(record_);
  record_ = nullptr;
  if (mapping_ != nullptr) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (mutex_ != nullptr) CloseHandle(mutex_);
  mutex_ = nullptr;
}
