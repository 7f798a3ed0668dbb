// A child process of the test program itself, started to act one role (see
// child_roles.cpp) instead of running the tests.
#pragma once

#include <sys/types.h>

#include <string>

namespace named_test {

class Child {
 public:
  // Starts /proc/self/exe with QUARN_TEST_CHILD_ROLE=role in its environment
  // (the rest inherited, QUARN_MACHINE included).
  explicit Child(const std::string& role);
  ~Child();

  // Reads one line the child wrote to its standard output ("" at its end).
  std::string ReadLine();
  // Writes one line to the child's standard input.
  void WriteLine(const std::string& line);
  // Kills the child with SIGKILL.
  void Kill();
  // Waits for the child to end and answers its exit status (waitpid form).
  int Wait();

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

// Runs the child's role when this process was started as a child, then ends
// the process; returns at once otherwise. Called before main.
void RunChildRoleIfAsked();

}  // namespace named_test
