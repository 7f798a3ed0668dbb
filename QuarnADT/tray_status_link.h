// The tray program's hold on the service's status record: the named mapping,
// its mutex and a view of the record, opened once the service has made them.
#pragma once

#include <windows.h>

#include "auto_defrag_status.h"

class TrayStatusLink {
 public:
  TrayStatusLink() = default;
  ~TrayStatusLink();
  TrayStatusLink(const TrayStatusLink&) = delete;
  TrayStatusLink& operator=(const TrayStatusLink&) = delete;

  enum class OpenStep {
    kOpen,            // mapping, mutex and view are held
    kNoMapping,       // the service has not made the mapping (yet)
    kNoMutex,         // the mapping is held, the mutex is not there (yet)
    kViewFailed,      // the view cannot be mapped: the program gives up
  };
  // One attempt at whatever is still missing: the mapping (write access),
  // then the mutex (synchronize access), then, under the mutex, the view of
  // the record's 2060 bytes.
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
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  AutoDefragStatus* record_ = nullptr;
};
