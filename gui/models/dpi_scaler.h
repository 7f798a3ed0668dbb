// Layout numbers are given for a 96-DPI screen; the scaler turns them into
// pixels of the screen the program runs on. The resolution is read once, at
// the first scaling call, from the source the scaler was given.
#pragma once

#include <functional>

class DpiScaler {
 public:
  // Puts the screen's horizontal and vertical DPI in the two numbers; false
  // when the screen cannot be asked (the scaler then stays at 96).
  using Source = std::function<bool(int* dpiX, int* dpiY)>;

  explicit DpiScaler(Source source) : source_(std::move(source)) {}

  // n × dpiX / 96 (or dpiY), rounded to the nearest integer, halves away from zero.
  int scaleX(int n);
  int scaleY(int n);

 private:
  void ReadResolution();

  Source source_;
  bool initialised_ = false;
  int dpiX_ = 96;
  int dpiY_ = 96;
};

// n × numerator / denominator rounded to the nearest integer, halves away
// from zero; -1 for a denominator of 0.
int MulDivRounded(int n, int numerator, int denominator);
