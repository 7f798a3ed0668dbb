// A hold on the service's status record: the named mapping, its mutex and a
// view of the record, opened step by step once the service has made them.
// What a missing record means is the caller's to decide: the tray waits for
// it, the pre-run check takes it for an idle service.
#pragma once

#include <windows.h>

#include "auto_defrag_status.h"

class StatusRecordLink {
 public:
  // access: FILE_MAP_READ for a reader, FILE_MAP_WRITE for one that also
  // writes the record.
  explicit StatusRecordLink(DWORD access) : access_(access) {}
  ~StatusRecordLink();
  StatusRecordLink(const StatusRecordLink&) = delete;
  StatusRecordLink& operator=(const StatusRecordLink&) = delete;

  enum class OpenStep {
    kOpen,            // mapping, mutex and view are held
    kNoMapping,       // the service has not made the mapping (yet)
    kNoMutex,         // the mapping is held, the mutex is not there (yet)
    kViewFailed,      // the mutex cannot be taken or the view cannot be mapped
  };
  // One attempt at whatever is still missing: the mapping (with the access
  // given), then the mutex (synchronize access), then, under the mutex, the
  // view of the record's 2060 bytes.
  OpenStep TryOpen();

  bool open() const { return record_ != nullptr; }
  // The mapped record; nullptr until TryOpen answered kOpen.
  AutoDefragStatus* record() const { return record_; }

  // Takes the mutex within milliseconds (INFINITE: without limit); an
  // abandoned mutex counts as taken. False when not taken, or not open.
  bool Lock(DWORD milliseconds);
  void Unlock();

  // Unmaps the view and closes both handles.
  void Close();

 private:
  DWORD access_;
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  AutoDefragStatus* record_ = nullptr;
};
