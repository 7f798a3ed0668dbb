#include "tray_ticker.h"

#include <glib.h>

TrayTicker::~TrayTicker() { Stop(); }

void TrayTicker::Start(unsigned periodMs, std::function<void()> tick) {
  Stop();
  tick_ = std::move(tick);
  source_ = g_timeout_add(periodMs, &TrayTicker::OnTimeout, this);
}

void TrayTicker::Stop() {
  if (source_ == 0) return;
  g_source_remove(source_);
  source_ = 0;
}

int TrayTicker::OnTimeout(void* self) {
  auto* ticker = static_cast<TrayTicker*>(self);
  // The tick may stop the ticker (the program ends); the function it runs
  // stays alive until the tick returns.
  std::function<void()> tick = ticker->tick_;
  tick();
  return G_SOURCE_CONTINUE;
}
