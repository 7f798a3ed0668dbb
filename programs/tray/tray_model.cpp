#include "tray_model.h"

namespace {

// A tick or a click waits this long for the mutex and otherwise skips.
constexpr DWORD kTryLockMilliseconds = 10;

// Takes the mutex within kTryLockMilliseconds. A wait with a time limit
// reads the machine's clock settings to turn it into the host's time; the
// mutex is nearly always free, and a wait of 0 takes it without that.
bool TryLock(StatusRecordLink& link) { return link.Lock(0) || link.Lock(kTryLockMilliseconds); }

}  // namespace

std::u16string TrayTipText(const AutoDefragStatus& record) {
  size_t length = 0;
  while (length < kStatusTextChars - 1 && record.statusText[length] != u'\0') ++length;
  return std::u16string(record.statusText, std::min(length, kTrayTipUnits));
}

bool TrayModel::OnTick() {
  if (!TryLock(link_)) return false;
  const AutoDefragStatus& record = *link_.record();
  bool quit = record.quitTray == 1;
  if (record.running == 1) {
    tip_ = TrayTipText(record);
    if (!iconAdded_ && icon_.Add(tip_)) iconAdded_ = true;
    icon_.Modify(tip_);
  } else if (iconAdded_ && icon_.Remove()) {
    iconAdded_ = false;
  }
  link_.Unlock();
  return quit;
}

bool TrayModel::OnContextMenu() {
  if (!TryLock(link_)) return false;
  bool show = link_.record()->idle == 0;
  // Not held while the menu is open: the service would wait on every status
  // line, and the other programs' start-up checks with it.
  link_.Unlock();
  return show;
}

void TrayModel::OnStop() {
  if (!link_.Lock(INFINITE)) return;
  link_.record()->idle = 1;
  link_.record()->running = 0;
  link_.Unlock();
}

void TrayModel::OnDestroy() {
  bool locked = link_.Lock(INFINITE);
  if (iconAdded_ && icon_.Remove()) iconAdded_ = false;
  if (locked) link_.Unlock();
}
