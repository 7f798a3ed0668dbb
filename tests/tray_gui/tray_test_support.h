// What the tray tests share: a test's own copy of the service's status
// record, pictures of the tray, and choosing Stop from the icon's menu as a
// person would.
#pragma once

#include <functional>
#include <string>

#include "wx_platform.h"

#include "auto_defrag_status.h"
#include "tray_host.h"
#include "wx_session.h"

namespace tray_test {

// The service's side of the record: the mapping, the mutex, the first values.
class ServiceRecord {
 public:
  ServiceRecord();
  ~ServiceRecord();
  ServiceRecord(const ServiceRecord&) = delete;
  ServiceRecord& operator=(const ServiceRecord&) = delete;

  bool ok() const { return record_ != nullptr && mutex_ != nullptr; }
  AutoDefragStatus* operator->() { return record_; }
  HANDLE mutex() const { return mutex_; }

  void SetText(const std::u16string& text);
  // Marks a run as active with this status text, under the mutex.
  void StartRun(const std::u16string& text);
  // True when a thread other than the window's takes the mutex at once.
  bool FreeForTheService() const;

 private:
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  AutoDefragStatus* record_ = nullptr;
};

// True when another thread takes the status mutex (opened by its name) at once.
bool StatusMutexFree();

// Saves that part of the screen as <build>/screenshots/<name>.png.
void SaveScreenArea(const ScreenArea& area, const std::string& name);

// Right-clicks the icon at the right end of the tray's panel; once its menu
// is open, saves a picture of it as <build>/screenshots/<name>.png, runs
// whileOpen, and clicks the menu's one item (Stop). False when no menu
// opened within 10 seconds.
bool ChooseStopFromTrayMenu(quarn_test::WxSession& wx, const ScreenArea& panel, const std::string& name,
                            const std::function<void()>& whileOpen);

}  // namespace tray_test
