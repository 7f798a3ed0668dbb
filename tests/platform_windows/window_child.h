// A child process of the test program, started to act one role (see
// window_child_roles.cpp) in place of running the tests.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace window_test {

class WindowChild {
 public:
  // Starts /proc/self/exe with QUARN_TEST_WINDOW_ROLE=role and the extra
  // variables ("NAME=value") in its environment; the rest, QUARN_MACHINE
  // included, is inherited.
  explicit WindowChild(const std::string& role, const std::vector<std::string>& extra = {});
  ~WindowChild();
  WindowChild(const WindowChild&) = delete;
  WindowChild& operator=(const WindowChild&) = delete;

  pid_t pid() const { return pid_; }
  // One line of the child's standard output ("" at its end).
  std::string ReadLine();
  void Kill();
  // Waits for the child's end and answers its exit status (waitpid form).
  int Wait();

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
};

}  // namespace window_test
