// The window ids of the file window's dialog and controls.
#pragma once

inline constexpr int kIdFileWindowDialog = 102;
inline constexpr int kIdFileProgress = 1000;
inline constexpr int kIdCancelReport = 1001;
inline constexpr int kIdFileStatusBar = 7000;
inline constexpr int kIdMarqueeTimer = 1;
// Timer 1 steps the marquee this often, in milliseconds.
inline constexpr int kMarqueeStepMs = 20;
