// What the tray program does on each timer tick, on a right click and on
// Stop, without the toolkit: the status record in, the icon's calls out.
#pragma once

#include <string>

#include "auto_defrag_status.h"
#include "status_record_link.h"

// The notification icon as the model drives it. Each call answers whether it
// succeeded; a failed add or remove is tried again at the next tick.
class TrayIconPort {
 public:
  virtual ~TrayIconPort() = default;
  virtual bool Add(const std::u16string& tip) = 0;
  virtual bool Modify(const std::u16string& tip) = 0;
  virtual bool Remove() = 0;
};

// The icon's tip holds 128 code units with its terminator.
inline constexpr size_t kTrayTipUnits = 127;
inline constexpr WCHAR kTrayTipInitial[] = u"Inactive...";
// The popup menu's one item.
inline constexpr int kTrayStopCommand = 7000;
inline constexpr WCHAR kTrayStopText[] = u"Stop";

// The status text as the tip shows it: the record's text up to its
// terminator (at most 1023 units, also when the record lacks one), cut to
// its first 127 units.
std::u16string TrayTipText(const AutoDefragStatus& record);

class TrayModel {
 public:
  TrayModel(StatusRecordLink& link, TrayIconPort& icon) : link_(link), icon_(icon) {}

  // One 100 ms tick: under the mutex (at most 10 ms; not taken: nothing
  // happens), shows the icon with the status text while a run is active and
  // removes it otherwise. Answers true when the record asks the program to
  // quit (quitTray 1).
  bool OnTick();

  // A right click on the icon: true when the menu is to be shown (a run is
  // active). The mutex is released again before the answer, so that the
  // service's run goes on while the menu is open; false also when the mutex
  // was not taken within 10 ms.
  bool OnContextMenu();

  // Stop from the menu: takes the mutex without limit and marks the run as
  // stopped (idle 1, running 0); the icon goes at the next tick.
  void OnStop();

  // The program's end: removes the icon under the mutex.
  void OnDestroy();

  bool iconAdded() const { return iconAdded_; }
  const std::u16string& tip() const { return tip_; }

 private:
  StatusRecordLink& link_;
  TrayIconPort& icon_;
  bool iconAdded_ = false;
  std::u16string tip_ = kTrayTipInitial;
};
