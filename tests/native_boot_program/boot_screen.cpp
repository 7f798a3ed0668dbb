/*
 * Redirects standard output into a temporary file for the object's lifetime; Take reads that file
 * and returns only the bytes past the offset it already handed out.
 */
#include "boot_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "test_machine.h"

namespace boot_test {

BootScreen::BootScreen() {
  // Flush first so text buffered earlier reaches the real output.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  const int screen =
      open((dir_.path() / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(screen, STDOUT_FILENO);
  close(screen);
}

BootScreen::~BootScreen() {
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
}

std::string BootScreen::Take() {
  const std::string all = quarn_test::ReadWholeFile(dir_.path() / "screen");
  const std::string news = all.substr(taken_);
  taken_ = all.size();
  return news;
}

}  // namespace boot_test
