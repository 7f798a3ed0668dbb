// What the boot-time program shows on the boot screen (standard output)
// while a piece of a test runs.
#pragma once

#include <string>

#include "temp_dir.h"

namespace boot_test {

class BootScreen {
 public:
  BootScreen();
  ~BootScreen();
  BootScreen(const BootScreen&) = delete;
  BootScreen& operator=(const BootScreen&) = delete;

  // Everything shown since the start or the last Take, as bytes.
  std::string Take();

 private:
  quarn_test::TempDir dir_;
  int saved_ = -1;
  size_t taken_ = 0;
};

}  // namespace boot_test
