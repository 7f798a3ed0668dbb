/*
 * Starts the running test binary again as a child, with QUARN_TEST_CHILD_ROLE added to a copy of
 * the environment, and joins it by two pipes. WriteLine feeds the child's stdin and ReadLine reads
 * its stdout. The destructor kills and reaps a child that has not been waited for, then closes
 * both pipe ends. Wait sets pid_ to -1, after which Kill and Wait do nothing.
 */
#include "child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace named_test {

Child::Child(const std::string& role) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back("QUARN_TEST_CHILD_ROLE=" + role);
  std::vector<char*> env;
  for (std::string& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* argv[] = {program, nullptr};
  int rc = posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's pipe ends, so ReadLine sees end of file once the child is gone.
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
}

Child::~Child() {
  if (pid_ > 0) {
    Kill();
    Wait();
  }
  close(to_child_);
  close(from_child_);
}

std::string Child::ReadLine() {
  std::string line;
  char c;
  while (read(from_child_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void Child::WriteLine(const std::string& line) {
  std::string text = line + "\n";
  if (write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("write to child failed");
  }
}

void Child::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

int Child::Wait() {
  int status = 0;
  if (pid_ > 0) waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

}  // namespace named_test
