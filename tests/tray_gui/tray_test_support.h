// What the tray tests share: a test's own copy of the service's status
// record, pictures of the tray, and choosing Stop from the icon's menu as a
// person would.
#pragma once

#include <chrono>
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

// How a test leaves the icon's menu once it is open.
enum class MenuExit {
  kChooseStop,  // a click on its one item (Stop)
  kEscape,      // the Esc key: the menu closes without a command
};

// Right-clicks the icon at the right end of the tray's panel; once its menu
// is open, saves a picture of it as <build>/screenshots/<name>.png, runs
// whileOpen, keeps the menu open for keepOpen more (the window's timers go
// on meanwhile) and leaves it by exit. False when no menu opened within a
// minute (a loaded machine may be slow to map it; the wait ends once it is).
bool UseTrayMenu(quarn_test::WxSession& wx, const ScreenArea& panel, const std::string& name,
                 const std::function<void()>& whileOpen, std::chrono::milliseconds keepOpen, MenuExit exit);

}  // namespace tray_test
