/*
 * Scales pixel sizes from 96 DPI to the resolution a source reports, which is read on first use.
 */
#include "dpi_scaler.h"

#include <cstdint>

int MulDivRounded(int n, int numerator, int denominator) {
  if (denominator == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(n) * numerator;
  bool negative = (product < 0) != (denominator < 0);
  std::int64_t a = product < 0 ? -product : product;
  std::int64_t b = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
  // Rounds halves away from zero on the magnitude: MulDivRounded(5, 144, 96) is (720 + 48) / 96 =
  // 8, and -5 gives -8.
  std::int64_t rounded = (a + b / 2) / b;
  return static_cast<int>(negative ? -rounded : rounded);
}

void DpiScaler::ReadResolution() {
  initialised_ = true;
  int x = 96, y = 96;
  // initialised_ is set first, so the source is asked only once. With no source, a failing one, or
  // a non-positive value, dpiX_ and dpiY_ keep what they held.
  if (source_ && source_(&x, &y) && x > 0 && y > 0) {
    dpiX_ = x;
    dpiY_ = y;
  }
}

int DpiScaler::scaleX(int n) {
  if (!initialised_) ReadResolution();
  return MulDivRounded(n, dpiX_, 96);
}

int DpiScaler::scaleY(int n) {
  if (!initialised_) ReadResolution();
  return MulDivRounded(n, dpiY_, 96);
}
